<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AuthScreens</name>
    <message>
        <source>Real trails. Safer rides. Your crew.</source>
        <translation>Echte Trails. Sicherer fahren. Deine Crew.</translation>
    </message>
    <message>
        <source>SIGN IN</source>
        <translation>ANMELDEN</translation>
    </message>
    <message>
        <source>CREATE ACCOUNT</source>
        <translation>KONTO ERSTELLEN</translation>
    </message>
    <message>
        <source>CONTINUE OFFLINE</source>
        <translation>OFFLINE WEITER</translation>
    </message>
    <message>
        <source>Offline mode records rides and vehicles on this phone. Community tools require an account.</source>
        <translation>Im Offline-Modus werden Fahrten und Fahrzeuge auf diesem Telefon gespeichert. Community-Funktionen brauchen ein Konto.</translation>
    </message>
    <message>
        <source>WELCOME BACK</source>
        <translation>WILLKOMMEN ZURÜCK</translation>
    </message>
    <message>
        <source>Rider</source>
        <translation>Fahrer</translation>
    </message>
    <message>
        <source>Protected session</source>
        <translation>Geschützte Sitzung</translation>
    </message>
    <message>
        <source>Unlock your saved Kelvaro account with your fingerprint, face, or Android screen lock.</source>
        <translation>Entsperre dein gespeichertes Kelvaro-Konto mit Fingerabdruck, Gesicht oder der Android-Displaysperre.</translation>
    </message>
    <message>
        <source>UNLOCK WITH BIOMETRICS</source>
        <translation>BIOMETRISCH ENTSPERREN</translation>
    </message>
    <message>
        <source>Biometric setup needed</source>
        <translation>Biometrie einrichten</translation>
    </message>
    <message>
        <source>Set up fingerprint, face unlock, or a phone screen lock in Android Settings, then reopen Kelvaro.</source>
        <translation>Richte in den Android-Einstellungen Fingerabdruck, Gesichtserkennung oder eine Displaysperre ein und öffne Kelvaro dann erneut.</translation>
    </message>
    <message>
        <source>SIGN IN WITH PASSWORD</source>
        <translation>MIT PASSWORT ANMELDEN</translation>
    </message>
    <message>
        <source>KELVARO ACCOUNT</source>
        <translation>KELVARO-KONTO</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Optional account sync</source>
        <translation>Optionale Kontosynchronisierung</translation>
    </message>
    <message>
        <source>Ride recording and local vehicle profiles work without an account. Sign in for cross-device sync and community features.</source>
        <translation>Fahrtaufzeichnung und lokale Fahrzeugprofile funktionieren ohne Konto. Melde dich an, um zwischen Geräten zu synchronisieren und die Community zu nutzen.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>JOIN KELVARO</source>
        <translation>BEI KELVARO MITMACHEN</translation>
    </message>
    <message>
        <source>Create account</source>
        <translation>Konto erstellen</translation>
    </message>
    <message>
        <source>Private by default</source>
        <translation>Von Haus aus privat</translation>
    </message>
    <message>
        <source>Live location starts off and stays off until you explicitly share it.</source>
        <translation>Der Live-Standort ist aus und bleibt aus, bis du ihn ausdrücklich teilst.</translation>
    </message>
    <message>
        <source>Display name</source>
        <translation>Anzeigename</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Password (10+ characters)</source>
        <translation>Passwort (mind. 10 Zeichen)</translation>
    </message>
    <message>
        <source>Unlock Kelvaro</source>
        <translation>Kelvaro entsperren</translation>
    </message>
    <message>
        <source>Confirm it’s you to open your riding account</source>
        <translation>Bestätige, dass du es bist, um dein Fahrerkonto zu öffnen</translation>
    </message>
    <message>
        <source>Enter your username and password</source>
        <translation>Gib Benutzername und Passwort ein</translation>
    </message>
    <message>
        <source>Signing in…</source>
        <translation>Anmeldung läuft …</translation>
    </message>
    <message>
        <source>Signed in</source>
        <translation>Angemeldet</translation>
    </message>
    <message>
        <source>Sign-in failed</source>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Creating account…</source>
        <translation>Konto wird erstellt …</translation>
    </message>
    <message>
        <source>Could not create account.</source>
        <translation>Das Konto konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>Complete every field; password must be 10+ characters</source>
        <translation>Alle Felder ausfüllen; das Passwort braucht mindestens 10 Zeichen</translation>
    </message>
    <message>
        <source>Signed out; local rides remain on this phone</source>
        <translation>Abgemeldet; Fahrten auf diesem Telefon bleiben erhalten</translation>
    </message>
    <message>
        <source>Check the marked fields</source>
        <translation>Prüfe die markierten Felder</translation>
    </message>
    <message>
        <source>Enter the name other riders see</source>
        <translation>Gib den Namen ein, den andere Fahrer sehen</translation>
    </message>
    <message>
        <source>Choose a username</source>
        <translation>Wähle einen Benutzernamen</translation>
    </message>
    <message>
        <source>Enter an email address, like rider@example.com</source>
        <translation>Gib eine E-Mail-Adresse ein, etwa rider@example.com</translation>
    </message>
    <message>
        <source>Use at least 10 characters</source>
        <translation>Mindestens 10 Zeichen</translation>
    </message>
</context>
<context>
    <name>CatalogueRows</name>
    <message>
        <source>SAVED</source>
        <translation>GESPEICHERT</translation>
    </message>
    <message>
        <source>UNKNOWN</source>
        <translation>UNBEKANNT</translation>
    </message>
    <message>
        <source>UNVERIFIED MAP DATA</source>
        <translation>UNGEPRÜFTE KARTENDATEN</translation>
    </message>
    <message>
        <source>Mapped trail</source>
        <translation>Kartierter Trail</translation>
    </message>
    <message>
        <source>  •  ACCESS </source>
        <translation>  •  ZUGANG </translation>
    </message>
    <message>
        <source> AWAY</source>
        <translation> ENTFERNT</translation>
    </message>
    <message>
        <source>ARKANSAS</source>
        <translation>ARKANSAS</translation>
    </message>
    <message>
        <source>Riding area</source>
        <translation>Fahrgebiet</translation>
    </message>
    <message>
        <source>Public access</source>
        <translation>Öffentlich zugänglich</translation>
    </message>
    <message>
        <source>SOURCE VERIFIED</source>
        <translation>QUELLE GEPRÜFT</translation>
    </message>
    <message>
        <source>Journal article</source>
        <translation>Journal-Artikel</translation>
    </message>
    <message>
        <source>machine</source>
        <translation>Maschine</translation>
    </message>
    <message>
        <source>ATVs</source>
        <translation>ATVs</translation>
    </message>
    <message>
        <source>UTVs</source>
        <translation>UTVs</translation>
    </message>
    <message>
        <source>dirt bikes</source>
        <translation>Dirtbikes</translation>
    </message>
    <message>
        <source>4x4s</source>
        <translation>Geländewagen</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>%1 only</source>
        <translation>nur %1</translation>
    </message>
    <message>
        <source>Seasonal: closed %1 – %2</source>
        <translation>Saisonal: gesperrt %1 – %2</translation>
    </message>
    <message>
        <source>Seasonal: %1</source>
        <translation>Saisonal: %1</translation>
    </message>
    <message>
        <source>Fits your %1</source>
        <translation>Passt für %1</translation>
    </message>
    <message>
        <source>Check local rules for your %1</source>
        <translation>Für %1 die örtlichen Regeln prüfen</translation>
    </message>
    <message>
        <source>Width limit %1: add your %2&apos;s width in the garage</source>
        <translation>Breitenlimit %1: Breite von %2 in der Garage eintragen</translation>
    </message>
    <message>
        <source>width %1, limit %2</source>
        <translation>Breite %1, Limit %2</translation>
    </message>
    <message>
        <source>Not for your %1: %2</source>
        <translation>Nicht für %1: %2</translation>
    </message>
</context>
<context>
    <name>CommunityScreens</name>
    <message>
        <source>CLUBS &amp; CREWS</source>
        <translation>CLUBS &amp; CREWS</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <source>PUBLIC GROUP</source>
        <translation>ÖFFENTLICHE GRUPPE</translation>
    </message>
    <message>
        <source>PRIVATE GROUP</source>
        <translation>PRIVATE GRUPPE</translation>
    </message>
    <message>
        <source>No description yet.</source>
        <translation>Noch keine Beschreibung.</translation>
    </message>
    <message>
        <source>JOIN GROUP</source>
        <translation>GRUPPE BEITRETEN</translation>
    </message>
    <message>
        <source>MEMBERSHIP PENDING</source>
        <translation>MITGLIEDSCHAFT AUSSTEHEND</translation>
    </message>
    <message>
        <source>INVITE RIDERS • TEXT OR QR</source>
        <translation>FAHRER EINLADEN • TEXT ODER QR</translation>
    </message>
    <message>
        <source>Member chat</source>
        <translation>Mitglieder-Chat</translation>
    </message>
    <message>
        <source>Join the group to read or send member messages.</source>
        <translation>Tritt der Gruppe bei, um Nachrichten der Mitglieder zu lesen oder zu senden.</translation>
    </message>
    <message>
        <source>GROUP FEED</source>
        <translation>GRUPPEN-FEED</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>AKTUALISIEREN</translation>
    </message>
    <message>
        <source>No group posts yet</source>
        <translation>Noch keine Gruppenbeiträge</translation>
    </message>
    <message>
        <source>Group leadership can publish ride plans and trail updates.</source>
        <translation>Die Gruppenleitung kann Fahrpläne und Trail-Neuigkeiten veröffentlichen.</translation>
    </message>
    <message>
        <source>Rider</source>
        <translation>Fahrer</translation>
    </message>
    <message>
        <source>Share an update with the group</source>
        <translation>Teile eine Neuigkeit mit der Gruppe</translation>
    </message>
    <message>
        <source>POST UPDATE</source>
        <translation>NEUIGKEIT POSTEN</translation>
    </message>
    <message>
        <source>MEMBER CHAT</source>
        <translation>MITGLIEDER-CHAT</translation>
    </message>
    <message>
        <source>No messages yet</source>
        <translation>Noch keine Nachrichten</translation>
    </message>
    <message>
        <source>Start the conversation for your next ride.</source>
        <translation>Starte das Gespräch für eure nächste Fahrt.</translation>
    </message>
    <message>
        <source>MESSAGE</source>
        <translation>NACHRICHT</translation>
    </message>
    <message>
        <source>Message the group</source>
        <translation>Nachricht an die Gruppe</translation>
    </message>
    <message>
        <source>SEND MESSAGE</source>
        <translation>NACHRICHT SENDEN</translation>
    </message>
    <message>
        <source>MEMBERS &amp; EQUIPMENT</source>
        <translation>MITGLIEDER &amp; AUSRÜSTUNG</translation>
    </message>
    <message>
        <source>Members unavailable</source>
        <translation>Mitglieder nicht verfügbar</translation>
    </message>
    <message>
        <source>Refresh when online to see the crew.</source>
        <translation>Aktualisiere online, um die Crew zu sehen.</translation>
    </message>
    <message>
        <source>Equipment private</source>
        <translation>Ausrüstung privat</translation>
    </message>
    <message>
        <source>Equipment shared • no vehicles added</source>
        <translation>Ausrüstung geteilt • keine Fahrzeuge hinzugefügt</translation>
    </message>
    <message>
        <source>MANAGE MEMBER</source>
        <translation>MITGLIED VERWALTEN</translation>
    </message>
    <message>
        <source>APPROVE MEMBER</source>
        <translation>MITGLIED ANNEHMEN</translation>
    </message>
    <message>
        <source>DECLINE REQUEST</source>
        <translation>ANFRAGE ABLEHNEN</translation>
    </message>
    <message>
        <source>MAKE ADMIN</source>
        <translation>ZUM ADMIN MACHEN</translation>
    </message>
    <message>
        <source>MAKE BACKUP ADMIN</source>
        <translation>ZUM ERSATZ-ADMIN MACHEN</translation>
    </message>
    <message>
        <source>MAKE MEMBER</source>
        <translation>ZUM MITGLIED MACHEN</translation>
    </message>
    <message>
        <source>REMOVE FROM GROUP</source>
        <translation>AUS DER GRUPPE ENTFERNEN</translation>
    </message>
    <message>
        <source>MANAGE </source>
        <translation>VERWALTEN: </translation>
    </message>
    <message>
        <source>Owners and admins control group leadership and membership.</source>
        <translation>Inhaber und Admins bestimmen Gruppenleitung und Mitgliedschaft.</translation>
    </message>
    <message>
        <source>That role change is not allowed</source>
        <translation>Dieser Rollenwechsel ist nicht erlaubt</translation>
    </message>
    <message>
        <source>Member updated</source>
        <translation>Mitglied aktualisiert</translation>
    </message>
    <message>
        <source>Unable to join this group</source>
        <translation>Beitritt zu dieser Gruppe nicht möglich</translation>
    </message>
    <message>
        <source>Joined group</source>
        <translation>Gruppe beigetreten</translation>
    </message>
    <message>
        <source>Membership request sent</source>
        <translation>Mitgliedsanfrage gesendet</translation>
    </message>
    <message>
        <source>Write an update first</source>
        <translation>Schreibe zuerst eine Neuigkeit</translation>
    </message>
    <message>
        <source>Could not post the update</source>
        <translation>Die Neuigkeit konnte nicht gepostet werden</translation>
    </message>
    <message>
        <source>Update posted</source>
        <translation>Neuigkeit gepostet</translation>
    </message>
    <message>
        <source>Write a message first</source>
        <translation>Schreibe zuerst eine Nachricht</translation>
    </message>
    <message>
        <source>Could not send the message</source>
        <translation>Die Nachricht konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>Message sent</source>
        <translation>Nachricht gesendet</translation>
    </message>
    <message>
        <source>Only group leadership can create invitations</source>
        <translation>Nur die Gruppenleitung kann Einladungen erstellen</translation>
    </message>
    <message>
        <source>BRING THE CREW</source>
        <translation>HOL DIE CREW DAZU</translation>
    </message>
    <message>
        <source>Group invite</source>
        <translation>Gruppeneinladung</translation>
    </message>
    <message>
        <source>Invite unavailable</source>
        <translation>Einladung nicht verfügbar</translation>
    </message>
    <message>
        <source>Return to the group and create another invitation.</source>
        <translation>Geh zurück zur Gruppe und erstelle eine neue Einladung.</translation>
    </message>
    <message>
        <source>Kelvaro group</source>
        <translation>Kelvaro-Gruppe</translation>
    </message>
    <message>
        <source>Riders can scan this QR code or open the link you share. The invite expires automatically.</source>
        <translation>Fahrer können diesen QR-Code scannen oder den geteilten Link öffnen. Die Einladung läuft automatisch ab.</translation>
    </message>
    <message>
        <source>Invitation QR code</source>
        <translation>QR-Code der Einladung</translation>
    </message>
    <message>
        <source>Invite link</source>
        <translation>Einladungslink</translation>
    </message>
    <message>
        <source>SHARE BY TEXT OR ANOTHER APP</source>
        <translation>PER NACHRICHT ODER ANDERER APP TEILEN</translation>
    </message>
    <message>
        <source>COPY INVITE LINK</source>
        <translation>EINLADUNGSLINK KOPIEREN</translation>
    </message>
    <message>
        <source>Join </source>
        <translation>Tritt bei: </translation>
    </message>
    <message>
        <source>my Kelvaro group</source>
        <translation>meine Kelvaro-Gruppe</translation>
    </message>
    <message>
        <source>Invite link copied</source>
        <translation>Einladungslink kopiert</translation>
    </message>
    <message>
        <source>YOUR RIDING COMMUNITY</source>
        <translation>DEINE FAHRER-COMMUNITY</translation>
    </message>
    <message>
        <source>Ride together</source>
        <translation>Gemeinsam fahren</translation>
    </message>
    <message>
        <source>Sign in to connect</source>
        <translation>Melde dich an, um dich zu vernetzen</translation>
    </message>
    <message>
        <source>Friends, groups, events, and trail reports are tied to your private account.</source>
        <translation>Freunde, Gruppen, Events und Trail-Meldungen gehören zu deinem privaten Konto.</translation>
    </message>
    <message>
        <source>SIGN IN</source>
        <translation>ANMELDEN</translation>
    </message>
    <message>
        <source>Private by default</source>
        <translation>Von Haus aus privat</translation>
    </message>
    <message>
        <source>Precise location stays off until you explicitly share it with a current ride group.</source>
        <translation>Der genaue Standort bleibt aus, bis du ihn ausdrücklich mit einer aktuellen Fahrgruppe teilst.</translation>
    </message>
    <message>
        <source>YOUR GROUPS</source>
        <translation>DEINE GRUPPEN</translation>
    </message>
    <message>
        <source>VIEW ALL</source>
        <translation>ALLE ANZEIGEN</translation>
    </message>
    <message>
        <source>No groups yet</source>
        <translation>Noch keine Gruppen</translation>
    </message>
    <message>
        <source>Public groups and your memberships will appear here.</source>
        <translation>Öffentliche Gruppen und deine Mitgliedschaften erscheinen hier.</translation>
    </message>
    <message>
        <source>UPCOMING EVENTS</source>
        <translation>KOMMENDE EVENTS</translation>
    </message>
    <message>
        <source>No upcoming events</source>
        <translation>Keine kommenden Events</translation>
    </message>
    <message>
        <source>Events visible to your account will appear here.</source>
        <translation>Events, die dein Konto sehen kann, erscheinen hier.</translation>
    </message>
    <message>
        <source>VERIFIED ACTIVITY</source>
        <translation>GEPRÜFTE AKTIVITÄT</translation>
    </message>
    <message>
        <source>No recent trail reports</source>
        <translation>Keine aktuellen Trail-Meldungen</translation>
    </message>
    <message>
        <source>Only reports received from the service appear here.</source>
        <translation>Hier erscheinen nur Meldungen, die vom Dienst empfangen wurden.</translation>
    </message>
    <message>
        <source>Trail condition reported</source>
        <translation>Trail-Zustand gemeldet</translation>
    </message>
    <message>
        <source>PRIVATE</source>
        <translation>PRIVAT</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>Sign in required</source>
        <translation>Anmeldung erforderlich</translation>
    </message>
    <message>
        <source>Group membership belongs to your private account.</source>
        <translation>Gruppenmitgliedschaften gehören zu deinem privaten Konto.</translation>
    </message>
    <message>
        <source>CREATE GROUP</source>
        <translation>GRUPPE ERSTELLEN</translation>
    </message>
    <message>
        <source>JOIN INVITE</source>
        <translation>EINLADUNG ANNEHMEN</translation>
    </message>
    <message>
        <source>No visible groups</source>
        <translation>Keine sichtbaren Gruppen</translation>
    </message>
    <message>
        <source>Public groups and your accepted memberships will appear here.</source>
        <translation>Öffentliche Gruppen und deine bestätigten Mitgliedschaften erscheinen hier.</translation>
    </message>
    <message>
        <source>START A CREW</source>
        <translation>GRÜNDE EINE CREW</translation>
    </message>
    <message>
        <source>Create group</source>
        <translation>Gruppe erstellen</translation>
    </message>
    <message>
        <source>Group name</source>
        <translation>Gruppenname</translation>
    </message>
    <message>
        <source>What does your group ride?</source>
        <translation>Was fährt deine Gruppe?</translation>
    </message>
    <message>
        <source>Private • invite only</source>
        <translation>Privat • nur mit Einladung</translation>
    </message>
    <message>
        <source>Public • anyone can join</source>
        <translation>Öffentlich • alle können beitreten</translation>
    </message>
    <message>
        <source>Group visibility</source>
        <translation>Sichtbarkeit der Gruppe</translation>
    </message>
    <message>
        <source>Group leadership</source>
        <translation>Gruppenleitung</translation>
    </message>
    <message>
        <source>You become the owner. Owners can appoint admins and backup admins. Leadership publishes the main feed; all joined members can use chat.</source>
        <translation>Du wirst Inhaber. Inhaber können Admins und Ersatz-Admins ernennen. Die Leitung veröffentlicht im Haupt-Feed; alle Mitglieder können den Chat nutzen.</translation>
    </message>
    <message>
        <source>GROUP INVITATION</source>
        <translation>GRUPPENEINLADUNG</translation>
    </message>
    <message>
        <source>Join a crew</source>
        <translation>Einer Crew beitreten</translation>
    </message>
    <message>
        <source>Invite link or code</source>
        <translation>Einladungslink oder Code</translation>
    </message>
    <message>
        <source>Paste the link from a text message, or the invitation code shown by another rider.</source>
        <translation>Füge den Link aus einer Nachricht ein oder den Einladungscode, den dir ein anderer Fahrer zeigt.</translation>
    </message>
    <message>
        <source>Paste invite link or code</source>
        <translation>Einladungslink oder Code einfügen</translation>
    </message>
    <message>
        <source>Enter a group name</source>
        <translation>Gib einen Gruppennamen ein</translation>
    </message>
    <message>
        <source>Could not create the group</source>
        <translation>Die Gruppe konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>Group created</source>
        <translation>Gruppe erstellt</translation>
    </message>
    <message>
        <source>Paste a valid Kelvaro invite link or code</source>
        <translation>Füge einen gültigen Kelvaro-Einladungslink oder Code ein</translation>
    </message>
    <message>
        <source>This group invitation is invalid or expired</source>
        <translation>Diese Gruppeneinladung ist ungültig oder abgelaufen</translation>
    </message>
    <message>
        <source>You joined </source>
        <translation>Du bist beigetreten: </translation>
    </message>
    <message>
        <source>the group</source>
        <translation>der Gruppe</translation>
    </message>
    <message numerus="yes">
        <source>%n MEMBER(S)</source>
        <translation>
            <numerusform>%n MITGLIED</numerusform>
            <numerusform>%n MITGLIEDER</numerusform>
        </translation>
    </message>
    <message>
        <source>Unable to reach Kelvaro. Open the invitation again when online.</source>
        <translation>Kelvaro ist nicht erreichbar. Öffne die Einladung erneut, wenn du online bist.</translation>
    </message>
    <message>
        <source>Kelvaro could not take the invitation now. Open it again later.</source>
        <translation>Kelvaro konnte die Einladung gerade nicht annehmen. Öffne sie später erneut.</translation>
    </message>
    <message>
        <source>PUBLIC</source>
        <translation>ÖFFENTLICH</translation>
    </message>
    <message>
        <source>FRIENDS</source>
        <translation>FREUNDE</translation>
    </message>
    <message>
        <source>GROUPS</source>
        <translation>GRUPPEN</translation>
    </message>
    <message>
        <source>EVENTS</source>
        <translation>EVENTS</translation>
    </message>
    <message>
        <source>REMOVED FROM THIS GROUP</source>
        <translation>AUS DIESER GRUPPE ENTFERNT</translation>
    </message>
    <message>
        <source>LET BACK IN</source>
        <translation>WIEDER AUFNEHMEN</translation>
    </message>
    <message>
        <source>MAKE OWNER</source>
        <translation>ZUM INHABER MACHEN</translation>
    </message>
    <message>
        <source>WITHDRAW REQUEST</source>
        <translation>ANFRAGE ZURÜCKZIEHEN</translation>
    </message>
    <message>
        <source>LEAVE GROUP</source>
        <translation>GRUPPE VERLASSEN</translation>
    </message>
    <message>
        <source>DELETE GROUP</source>
        <translation>GRUPPE LÖSCHEN</translation>
    </message>
    <message>
        <source>this group</source>
        <translation>diese Gruppe</translation>
    </message>
    <message>
        <source>You own %1. Make another member the owner first (MANAGE MEMBER → MAKE OWNER), or delete the group.</source>
        <translation>%1 gehört dir. Mache zuerst ein anderes Mitglied zum Inhaber (MITGLIED VERWALTEN → ZUM INHABER MACHEN) oder lösche die Gruppe.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Leave %1? You will no longer see its chat and members; a private group needs a new invitation to join again.</source>
        <translation>%1 verlassen? Du siehst dann ihren Chat und ihre Mitglieder nicht mehr; einer privaten Gruppe trittst du nur mit einer neuen Einladung wieder bei.</translation>
    </message>
    <message>
        <source>Delete %1 for every member? Its feed, chat, invitations and events go with it.</source>
        <translation>%1 für alle Mitglieder löschen? Feed, Chat, Einladungen und Events der Gruppe werden mitgelöscht.</translation>
    </message>
    <message>
        <source>Remove %1 from the group? The invitations they made stop working.</source>
        <translation>%1 aus der Gruppe entfernen? Die Einladungen dieses Mitglieds gelten dann nicht mehr.</translation>
    </message>
    <message>
        <source>Make %1 the owner of the group? You stay on as an admin and can leave afterwards.</source>
        <translation>%1 zum Inhaber der Gruppe machen? Du bleibst Admin und kannst danach austreten.</translation>
    </message>
    <message>
        <source>Unable to reach Kelvaro. Try again when online.</source>
        <translation>Kelvaro ist nicht erreichbar. Versuche es erneut, wenn du online bist.</translation>
    </message>
    <message>
        <source>Could not leave the group</source>
        <translation>Die Gruppe konnte nicht verlassen werden</translation>
    </message>
    <message>
        <source>You left the group</source>
        <translation>Du hast die Gruppe verlassen</translation>
    </message>
    <message>
        <source>Only the owner can delete this group</source>
        <translation>Nur der Inhaber kann diese Gruppe löschen</translation>
    </message>
    <message>
        <source>Group deleted</source>
        <translation>Gruppe gelöscht</translation>
    </message>
    <message>
        <source>Feed not loaded yet</source>
        <translation>Feed noch nicht geladen</translation>
    </message>
    <message>
        <source>It shows once Kelvaro answers.</source>
        <translation>Er erscheint, sobald Kelvaro antwortet.</translation>
    </message>
    <message>
        <source>SENDING</source>
        <translation>WIRD GESENDET</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Du</translation>
    </message>
    <message>
        <source>Chat not loaded yet</source>
        <translation>Chat noch nicht geladen</translation>
    </message>
    <message>
        <source>Offline — the message goes out once Kelvaro answers</source>
        <translation>Offline — die Nachricht geht raus, sobald Kelvaro antwortet</translation>
    </message>
    <message>
        <source>Offline — the update goes out once Kelvaro answers</source>
        <translation>Offline — die Neuigkeit geht raus, sobald Kelvaro antwortet</translation>
    </message>
    <message>
        <source>Use at least 3 characters</source>
        <translation>Mindestens 3 Zeichen</translation>
    </message>
</context>
<context>
    <name>EventScreens</name>
    <message>
        <source>PLAN THE NEXT ONE</source>
        <translation>PLANE DIE NÄCHSTE</translation>
    </message>
    <message>
        <source>Edit event</source>
        <translation>Event bearbeiten</translation>
    </message>
    <message>
        <source>Create event</source>
        <translation>Event erstellen</translation>
    </message>
    <message>
        <source>Event type</source>
        <translation>Event-Art</translation>
    </message>
    <message>
        <source>Public event</source>
        <translation>Öffentliches Event</translation>
    </message>
    <message>
        <source>No group • notify friends</source>
        <translation>Keine Gruppe • Freunde benachrichtigen</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <source>Event group</source>
        <translation>Event-Gruppe</translation>
    </message>
    <message>
        <source>Event notifications</source>
        <translation>Event-Benachrichtigungen</translation>
    </message>
    <message>
        <source>Group members, or your accepted friends for non-group events, receive an account and Android notification.</source>
        <translation>Gruppenmitglieder – oder bei Events ohne Gruppe deine bestätigten Freunde – erhalten eine Konto- und Android-Benachrichtigung.</translation>
    </message>
    <message>
        <source>SAVE EVENT</source>
        <translation>EVENT SPEICHERN</translation>
    </message>
    <message>
        <source>Enter an event name, date, and time</source>
        <translation>Gib Namen, Datum und Uhrzeit des Events ein</translation>
    </message>
    <message>
        <source>Enter valid event coordinates</source>
        <translation>Gib gültige Koordinaten für das Event ein</translation>
    </message>
    <message>
        <source>Event updated</source>
        <translation>Event aktualisiert</translation>
    </message>
    <message>
        <source>Event created and invitations sent</source>
        <translation>Event erstellt und Einladungen verschickt</translation>
    </message>
    <message>
        <source>Group ride</source>
        <translation>Gruppenausfahrt</translation>
    </message>
    <message>
        <source>Meetup</source>
        <translation>Treffen</translation>
    </message>
    <message>
        <source>Trail cleanup</source>
        <translation>Trail-Aufräumaktion</translation>
    </message>
    <message>
        <source>Rally</source>
        <translation>Rallye</translation>
    </message>
    <message>
        <source>Training</source>
        <translation>Training</translation>
    </message>
    <message>
        <source>RIDE</source>
        <translation>AUSFAHRT</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>Sign in required</source>
        <translation>Anmeldung erforderlich</translation>
    </message>
    <message>
        <source>Events are loaded from your Kelvaro account.</source>
        <translation>Events werden aus deinem Kelvaro-Konto geladen.</translation>
    </message>
    <message>
        <source>+  CREATE EVENT</source>
        <translation>+  EVENT ERSTELLEN</translation>
    </message>
    <message>
        <source>No upcoming events</source>
        <translation>Keine kommenden Events</translation>
    </message>
    <message>
        <source>Public events and invitations will appear here.</source>
        <translation>Öffentliche Events und Einladungen erscheinen hier.</translation>
    </message>
    <message>
        <source>EVENT DETAILS</source>
        <translation>EVENT-DETAILS</translation>
    </message>
    <message>
        <source> to </source>
        <translation> bis </translation>
    </message>
    <message>
        <source>No description supplied.</source>
        <translation>Keine Beschreibung angegeben.</translation>
    </message>
    <message>
        <source>Organizer &amp; attendance</source>
        <translation>Veranstalter &amp; Teilnahme</translation>
    </message>
    <message>
        <source>Kelvaro rider</source>
        <translation>Kelvaro-Fahrer</translation>
    </message>
    <message>
        <source>EDIT</source>
        <translation>BEARBEITEN</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>LÖSCHEN</translation>
    </message>
    <message>
        <source>RSVP could not be saved</source>
        <translation>Die Zusage konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>RSVP saved</source>
        <translation>Zusage gespeichert</translation>
    </message>
    <message>
        <source>DELETE EVENT</source>
        <translation>EVENT LÖSCHEN</translation>
    </message>
    <message>
        <source>This removes the event for everyone who can see it.</source>
        <translation>Damit wird das Event für alle entfernt, die es sehen können.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Event could not be deleted</source>
        <translation>Das Event konnte nicht gelöscht werden</translation>
    </message>
    <message>
        <source>Event deleted</source>
        <translation>Event gelöscht</translation>
    </message>
    <message numerus="yes">
        <source>%n response(s)</source>
        <translation>
            <numerusform>%n Rückmeldung</numerusform>
            <numerusform>%n Rückmeldungen</numerusform>
        </translation>
    </message>
    <message>
        <source>Event name</source>
        <translation>Name des Events</translation>
    </message>
    <message>
        <source>Location name / trailhead</source>
        <translation>Ort / Trail-Start</translation>
    </message>
    <message>
        <source>Street address or directions</source>
        <translation>Adresse oder Wegbeschreibung</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Breitengrad</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Längengrad</translation>
    </message>
    <message>
        <source>Description / what riders should bring</source>
        <translation>Beschreibung / was Fahrer mitbringen sollen</translation>
    </message>
    <message>
        <source>Capacity (optional)</source>
        <translation>Plätze (optional)</translation>
    </message>
    <message>
        <source>Event could not be saved. Check the date, time, and group permissions.</source>
        <translation>Das Event konnte nicht gespeichert werden. Prüfe Datum, Uhrzeit und Gruppenrechte.</translation>
    </message>
    <message>
        <source>Start date</source>
        <translation>Startdatum</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>Startzeit</translation>
    </message>
    <message>
        <source>End date</source>
        <translation>Enddatum</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <source>Ends at a set time</source>
        <translation>Endet zu einer festen Zeit</translation>
    </message>
    <message>
        <source>STARTS</source>
        <translation>BEGINNT</translation>
    </message>
    <message>
        <source>Check the marked fields</source>
        <translation>Prüfe die markierten Felder</translation>
    </message>
    <message>
        <source>Use at least 3 characters</source>
        <translation>Mindestens 3 Zeichen</translation>
    </message>
    <message>
        <source>Enter a latitude from -90 to 90</source>
        <translation>Gib eine Breite von -90 bis 90 ein</translation>
    </message>
    <message>
        <source>Enter a longitude from -180 to 180</source>
        <translation>Gib eine Länge von -180 bis 180 ein</translation>
    </message>
    <message>
        <source>Enter a whole number of riders</source>
        <translation>Gib eine ganze Zahl von Fahrern ein</translation>
    </message>
    <message>
        <source>The end must come after the start</source>
        <translation>Das Ende muss nach dem Beginn liegen</translation>
    </message>
</context>
<context>
    <name>FailureText</name>
    <message>
        <source>No connection to the service</source>
        <translation>Keine Verbindung zum Dienst</translation>
    </message>
    <message>
        <source>The service refused the connection</source>
        <translation>Der Dienst hat die Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>The service&apos;s address was not found</source>
        <translation>Die Adresse des Dienstes wurde nicht gefunden</translation>
    </message>
    <message numerus="yes">
        <source>No answer within %n s</source>
        <translation>
            <numerusform>Keine Antwort innerhalb von %n s</numerusform>
            <numerusform>Keine Antwort innerhalb von %n s</numerusform>
        </translation>
    </message>
    <message>
        <source>The service&apos;s certificate is not trusted</source>
        <translation>Dem Zertifikat des Dienstes wird nicht vertraut</translation>
    </message>
    <message>
        <source>No secure connection to the service could be made</source>
        <translation>Es konnte keine sichere Verbindung zum Dienst hergestellt werden</translation>
    </message>
    <message>
        <source>The proxy refused the connection</source>
        <translation>Der Proxy hat die Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>The proxy did not pass the connection on</source>
        <translation>Der Proxy hat die Verbindung nicht weitergeleitet</translation>
    </message>
    <message>
        <source>The connection closed before the answer was complete</source>
        <translation>Die Verbindung wurde geschlossen, bevor die Antwort vollständig war</translation>
    </message>
</context>
<context>
    <name>FileDialogPhotoChooser</name>
    <message>
        <source>Choose a profile photo</source>
        <translation>Profilfoto wählen</translation>
    </message>
    <message>
        <source>Pictures (%1);;All files (*)</source>
        <translation>Bilder (%1);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>FormFields</name>
    <message>
        <source>Numbers only, like %1</source>
        <translation>Nur Zahlen, etwa %1</translation>
    </message>
</context>
<context>
    <name>GarageScreens</name>
    <message>
        <source>MY MACHINES</source>
        <translation>MEINE MASCHINEN</translation>
    </message>
    <message>
        <source>Edit vehicle</source>
        <translation>Fahrzeug bearbeiten</translation>
    </message>
    <message>
        <source>Add a vehicle</source>
        <translation>Fahrzeug hinzufügen</translation>
    </message>
    <message>
        <source>Your machine</source>
        <translation>Deine Maschine</translation>
    </message>
    <message>
        <source>Save works without signal. If you are signed in, Kelvaro syncs it to your account when the API is available.</source>
        <translation>Speichern geht auch ohne Empfang. Bist du angemeldet, synchronisiert Kelvaro es mit deinem Konto, sobald der Dienst erreichbar ist.</translation>
    </message>
    <message>
        <source>Vehicle type</source>
        <translation>Fahrzeugart</translation>
    </message>
    <message>
        <source>SAVE CHANGES</source>
        <translation>ÄNDERUNGEN SPEICHERN</translation>
    </message>
    <message>
        <source>SAVE VEHICLE</source>
        <translation>FAHRZEUG SPEICHERN</translation>
    </message>
    <message>
        <source>Signed-in vehicles sync to your account. Signed-out vehicles stay on this phone.</source>
        <translation>Fahrzeuge werden angemeldet mit deinem Konto synchronisiert, abgemeldet bleiben sie auf diesem Telefon.</translation>
    </message>
    <message>
        <source>Enter a valid year, make, and model</source>
        <translation>Gib ein gültiges Baujahr, Hersteller und Modell ein</translation>
    </message>
    <message>
        <source>Mileage and engine hours cannot be negative</source>
        <translation>Kilometerstand und Betriebsstunden können nicht negativ sein</translation>
    </message>
    <message>
        <source>Vehicle changes could not be saved</source>
        <translation>Die Fahrzeugänderungen konnten nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Vehicle updated</source>
        <translation>Fahrzeug aktualisiert</translation>
    </message>
    <message>
        <source>Vehicle updated on this phone</source>
        <translation>Fahrzeug auf diesem Telefon aktualisiert</translation>
    </message>
    <message>
        <source>Vehicle saved on this phone</source>
        <translation>Fahrzeug auf diesem Telefon gespeichert</translation>
    </message>
    <message>
        <source>Vehicle synced to your account</source>
        <translation>Fahrzeug mit deinem Konto synchronisiert</translation>
    </message>
    <message>
        <source>Vehicle is safe offline and will sync automatically</source>
        <translation>Das Fahrzeug ist offline gesichert und wird automatisch synchronisiert</translation>
    </message>
    <message>
        <source>Garage</source>
        <translation>Garage</translation>
    </message>
    <message>
        <source>+  ADD VEHICLE</source>
        <translation>+  FAHRZEUG HINZUFÜGEN</translation>
    </message>
    <message>
        <source>No vehicles added</source>
        <translation>Keine Fahrzeuge hinzugefügt</translation>
    </message>
    <message>
        <source>Add a machine to attach it to future rides and maintenance records.</source>
        <translation>Füge eine Maschine hinzu, um sie künftigen Fahrten und Wartungseinträgen zuzuordnen.</translation>
    </message>
    <message>
        <source>VEHICLE</source>
        <translation>FAHRZEUG</translation>
    </message>
    <message>
        <source>HOURS</source>
        <translation>STUNDEN</translation>
    </message>
    <message>
        <source>EDIT</source>
        <translation>BEARBEITEN</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>LÖSCHEN</translation>
    </message>
    <message>
        <source>START RIDE</source>
        <translation>FAHRT STARTEN</translation>
    </message>
    <message>
        <source>DELETE VEHICLE</source>
        <translation>FAHRZEUG LÖSCHEN</translation>
    </message>
    <message>
        <source>This removes the vehicle from Kelvaro. Recorded rides remain saved.</source>
        <translation>Damit wird das Fahrzeug aus Kelvaro entfernt. Aufgezeichnete Fahrten bleiben gespeichert.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Vehicle could not be deleted</source>
        <translation>Das Fahrzeug konnte nicht gelöscht werden</translation>
    </message>
    <message>
        <source>Vehicle deleted</source>
        <translation>Fahrzeug gelöscht</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>Baujahr</translation>
    </message>
    <message>
        <source>Make</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Nickname (optional)</source>
        <translation>Spitzname (optional)</translation>
    </message>
    <message>
        <source>Mileage</source>
        <translation>Kilometerstand</translation>
    </message>
    <message>
        <source>Engine hours</source>
        <translation>Betriebsstunden</translation>
    </message>
    <message>
        <source>Modifications</source>
        <translation>Umbauten</translation>
    </message>
    <message>
        <source>Private notes</source>
        <translation>Private Notizen</translation>
    </message>
    <message>
        <source>Default machine for rides (tap to unset)</source>
        <translation>Standardmaschine für Fahrten (tippen zum Aufheben)</translation>
    </message>
    <message>
        <source>Make this the default machine for rides</source>
        <translation>Als Standardmaschine für Fahrten festlegen</translation>
    </message>
    <message>
        <source>Enter the model year, %1 to %2</source>
        <translation>Gib das Modelljahr ein, %1 bis %2</translation>
    </message>
    <message>
        <source>Enter the maker, like Polaris</source>
        <translation>Gib den Hersteller ein, etwa Polaris</translation>
    </message>
    <message>
        <source>Enter the model, like RZR</source>
        <translation>Gib das Modell ein, etwa RZR</translation>
    </message>
    <message>
        <source>Width (%1, optional)</source>
        <translation>Breite (%1, optional)</translation>
    </message>
    <message>
        <source>Width in %1</source>
        <translation>Breite in %1</translation>
    </message>
    <message>
        <source>Enter the width as a number, or leave it empty</source>
        <translation>Die Breite als Zahl eingeben oder leer lassen</translation>
    </message>
    <message>
        <source>Oil</source>
        <translation>Öl</translation>
    </message>
    <message>
        <source>Air filter</source>
        <translation>Luftfilter</translation>
    </message>
    <message>
        <source>Chain</source>
        <translation>Kette</translation>
    </message>
    <message>
        <source>Tire rotation</source>
        <translation>Reifen tauschen</translation>
    </message>
    <message>
        <source>Belt</source>
        <translation>Riemen</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 due now</source>
        <translation>%1 jetzt fällig</translation>
    </message>
    <message>
        <source>%1 in %2</source>
        <translation>%1 in %2</translation>
    </message>
    <message>
        <source>Last service: %1 • %2 • %3</source>
        <translation>Letzter Service: %1 • %2 • %3</translation>
    </message>
    <message>
        <source>not yet</source>
        <translation>noch keiner</translation>
    </message>
    <message>
        <source>DONE</source>
        <translation>ERLEDIGT</translation>
    </message>
    <message>
        <source>%1 done now</source>
        <translation>%1 jetzt erledigt</translation>
    </message>
    <message>
        <source>%1 recorded at today&apos;s figures</source>
        <translation>%1 mit den heutigen Werten eingetragen</translation>
    </message>
    <message>
        <source>%1: service due</source>
        <translation>%1: Service fällig</translation>
    </message>
    <message>
        <source>%1 is due. Tap DONE on the garage card once it is done.</source>
        <translation>%1 ist fällig. Tippe in der Garage auf ERLEDIGT, sobald es gemacht ist.</translation>
    </message>
    <message>
        <source>SERVICE INTERVALS</source>
        <translation>SERVICEINTERVALLE</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Punkt</translation>
    </message>
    <message>
        <source>Every h</source>
        <translation>Alle h</translation>
    </message>
    <message>
        <source>Every %1</source>
        <translation>Alle %1</translation>
    </message>
    <message>
        <source>Every how many engine hours</source>
        <translation>Alle wie vielen Motorstunden</translation>
    </message>
    <message>
        <source>Every how many %1</source>
        <translation>Alle wie vielen %1</translation>
    </message>
</context>
<context>
    <name>HomeScreens</name>
    <message>
        <source>Rider</source>
        <translation>Fahrer</translation>
    </message>
    <message>
        <source>WELCOME, </source>
        <translation>WILLKOMMEN, </translation>
    </message>
    <message>
        <source>Ready for the trail?</source>
        <translation>Bereit für den Trail?</translation>
    </message>
    <message>
        <source>GPS FIX</source>
        <translation>GPS-POSITION</translation>
    </message>
    <message>
        <source>GPS SEARCHING</source>
        <translation>GPS SUCHT</translation>
    </message>
    <message>
        <source>OFFLINE RECORDING READY</source>
        <translation>OFFLINE-AUFZEICHNUNG BEREIT</translation>
    </message>
    <message>
        <source>START RIDE</source>
        <translation>FAHRT STARTEN</translation>
    </message>
    <message>
        <source>FIND TRAILS</source>
        <translation>TRAILS FINDEN</translation>
    </message>
    <message>
        <source>Live map + sourced routes</source>
        <translation>Live-Karte + belegte Routen</translation>
    </message>
    <message>
        <source>READ</source>
        <translation>LESEN</translation>
    </message>
    <message>
        <source>TRAIL JOURNAL</source>
        <translation>TRAIL-JOURNAL</translation>
    </message>
    <message>
        <source>Safety and access guides</source>
        <translation>Ratgeber zu Sicherheit und Zugang</translation>
    </message>
    <message>
        <source>PUBLIC RIDING NEARBY</source>
        <translation>ÖFFENTLICHE FAHRGEBIETE IN DER NÄHE</translation>
    </message>
    <message>
        <source>OPEN MAP</source>
        <translation>KARTE ÖFFNEN</translation>
    </message>
    <message>
        <source>Loading verified riding areas</source>
        <translation>Geprüfte Fahrgebiete werden geladen</translation>
    </message>
    <message>
        <source>Trail systems and public-admission parks will appear from sourced records.</source>
        <translation>Trail-Systeme und öffentlich zugängliche Parks erscheinen aus belegten Einträgen.</translation>
    </message>
    <message>
        <source>MAPPED TRACKS IN VIEW</source>
        <translation>KARTIERTE STRECKEN IM BLICK</translation>
    </message>
    <message>
        <source>Finding real trail data</source>
        <translation>Echte Trail-Daten werden gesucht</translation>
    </message>
    <message>
        <source>Move the map or wait for a GPS fix. Access is never assumed.</source>
        <translation>Verschiebe die Karte oder warte auf eine GPS-Position. Zugang wird nie vorausgesetzt.</translation>
    </message>
    <message>
        <source>LATEST FROM THE JOURNAL</source>
        <translation>NEU IM JOURNAL</translation>
    </message>
    <message>
        <source>VIEW ALL</source>
        <translation>ALLE ANZEIGEN</translation>
    </message>
    <message>
        <source>Journal unavailable</source>
        <translation>Journal nicht verfügbar</translation>
    </message>
    <message>
        <source>Reconnect to load Kelvaro editorial guides.</source>
        <translation>Stelle die Verbindung wieder her, um die Kelvaro-Ratgeber zu laden.</translation>
    </message>
    <message>
        <source>YOUR LAST RIDE</source>
        <translation>DEINE LETZTE FAHRT</translation>
    </message>
    <message>
        <source>HISTORY</source>
        <translation>VERLAUF</translation>
    </message>
    <message>
        <source>RIDES</source>
        <translation>FAHRTEN</translation>
    </message>
    <message>
        <source>SAVED</source>
        <translation>GESPEICHERT</translation>
    </message>
    <message>
        <source>MAP</source>
        <translation>KARTE</translation>
    </message>
</context>
<context>
    <name>JournalScreens</name>
    <message>
        <source>KELVARO EDITORIAL</source>
        <translation>KELVARO-REDAKTION</translation>
    </message>
    <message>
        <source>Trail Journal</source>
        <translation>Trail-Journal</translation>
    </message>
    <message>
        <source>Practical field guides written for responsible off-road riders.</source>
        <translation>Praktische Ratgeber für verantwortungsvolle Offroad-Fahrer.</translation>
    </message>
    <message>
        <source>Journal unavailable</source>
        <translation>Journal nicht verfügbar</translation>
    </message>
    <message>
        <source>Reconnect and pull to this screen again.</source>
        <translation>Stelle die Verbindung wieder her und öffne diese Seite erneut.</translation>
    </message>
    <message>
        <source>TRAIL JOURNAL</source>
        <translation>TRAIL-JOURNAL</translation>
    </message>
    <message>
        <source>Article</source>
        <translation>Artikel</translation>
    </message>
    <message>
        <source>Kelvaro Editorial</source>
        <translation>Kelvaro-Redaktion</translation>
    </message>
    <message>
        <source>Field note</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Always defer to posted signs, land managers, and emergency services. Editorial guidance is not a substitute for official rules.</source>
        <translation>Richte dich immer nach Beschilderung, Flächenverwaltung und Rettungsdiensten. Redaktionelle Ratschläge ersetzen keine amtlichen Regeln.</translation>
    </message>
</context>
<context>
    <name>LaunchLinks</name>
    <message>
        <source>Sign in to join this group</source>
        <translation>Melde dich an, um dieser Gruppe beizutreten</translation>
    </message>
</context>
<context>
    <name>LocalTime</name>
    <message>
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Tomorrow</source>
        <translation>Morgen</translation>
    </message>
</context>
<context>
    <name>MapDataFeed</name>
    <message>
        <source>Unnamed mapped track</source>
        <translation>Unbenannte kartierte Strecke</translation>
    </message>
    <message>
        <source>Independent mapped track</source>
        <translation>Unabhängige kartierte Strecke</translation>
    </message>
    <message>
        <source>UNKNOWN</source>
        <translation>UNBEKANNT</translation>
    </message>
    <message>
        <source>UNVERIFIED</source>
        <translation>UNGEPRÜFT</translation>
    </message>
    <message>
        <source>None supplied — check local rules</source>
        <translation>Keine Angaben – örtliche Regeln prüfen</translation>
    </message>
</context>
<context>
    <name>Measures</name>
    <message>
        <source>KM</source>
        <translation>KM</translation>
    </message>
    <message>
        <source>MILES</source>
        <translation>MEILEN</translation>
    </message>
</context>
<context>
    <name>ProfileScreens</name>
    <message>
        <source>PRIVATE CONNECTIONS</source>
        <translation>PRIVATE KONTAKTE</translation>
    </message>
    <message>
        <source>Friends</source>
        <translation>Freunde</translation>
    </message>
    <message>
        <source>Sign in required</source>
        <translation>Anmeldung erforderlich</translation>
    </message>
    <message>
        <source>Friend connections are private account data.</source>
        <translation>Freundschaften sind private Kontodaten.</translation>
    </message>
    <message>
        <source>No connections yet</source>
        <translation>Noch keine Kontakte</translation>
    </message>
    <message>
        <source>Friend requests and accepted riders will appear here.</source>
        <translation>Freundschaftsanfragen und bestätigte Fahrer erscheinen hier.</translation>
    </message>
    <message>
        <source>Rider</source>
        <translation>Fahrer</translation>
    </message>
    <message>
        <source> • location not shared</source>
        <translation> • Standort nicht geteilt</translation>
    </message>
    <message>
        <source>Location privacy</source>
        <translation>Standort-Privatsphäre</translation>
    </message>
    <message>
        <source>Being friends never starts continuous location sharing. That requires a separate ride-group opt-in.</source>
        <translation>Eine Freundschaft startet nie das dauerhafte Teilen des Standorts. Dafür braucht es eine eigene Zustimmung in der Fahrgruppe.</translation>
    </message>
    <message>
        <source>ACCOUNT ALERTS</source>
        <translation>KONTOMELDUNGEN</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Notifications are private to your account.</source>
        <translation>Benachrichtigungen sind privat und gehören zu deinem Konto.</translation>
    </message>
    <message>
        <source>SIGN IN</source>
        <translation>ANMELDEN</translation>
    </message>
    <message>
        <source>You’re all caught up</source>
        <translation>Du bist auf dem neuesten Stand</translation>
    </message>
    <message>
        <source>New account and trail alerts will appear here.</source>
        <translation>Neue Konto- und Trail-Meldungen erscheinen hier.</translation>
    </message>
    <message>
        <source>%1 UNREAD</source>
        <translation>%1 UNGELESEN</translation>
    </message>
    <message>
        <source>Notification</source>
        <translation>Benachrichtigung</translation>
    </message>
    <message>
        <source>MARK ALL READ</source>
        <translation>ALLE ALS GELESEN MARKIEREN</translation>
    </message>
    <message>
        <source>Notifications marked read</source>
        <translation>Benachrichtigungen als gelesen markiert</translation>
    </message>
    <message>
        <source>Nobody</source>
        <translation>Niemand</translation>
    </message>
    <message>
        <source>Current Ride Group</source>
        <translation>Aktuelle Fahrgruppe</translation>
    </message>
    <message>
        <source>Only me</source>
        <translation>Nur ich</translation>
    </message>
    <message>
        <source>My groups</source>
        <translation>Meine Gruppen</translation>
    </message>
    <message>
        <source>Friends and groups</source>
        <translation>Freunde und Gruppen</translation>
    </message>
    <message>
        <source>Public</source>
        <translation>Öffentlich</translation>
    </message>
    <message>
        <source>YOUR LOCATION, YOUR CALL</source>
        <translation>DEIN STANDORT, DEINE ENTSCHEIDUNG</translation>
    </message>
    <message>
        <source>Privacy</source>
        <translation>Privatsphäre</translation>
    </message>
    <message>
        <source>LOCATION SHARING</source>
        <translation>STANDORT TEILEN</translation>
    </message>
    <message>
        <source>Never public by default</source>
        <translation>Nie von Haus aus öffentlich</translation>
    </message>
    <message>
        <source>Precise live location is never public. Ride-group shares expire and stop immediately when disabled.</source>
        <translation>Der genaue Live-Standort ist nie öffentlich. Freigaben für Fahrgruppen laufen ab und enden sofort, wenn du sie ausschaltest.</translation>
    </message>
    <message>
        <source>STOP ALL LOCATION SHARING</source>
        <translation>STANDORTFREIGABE GANZ BEENDEN</translation>
    </message>
    <message>
        <source>EQUIPMENT VISIBILITY</source>
        <translation>SICHTBARKEIT DER AUSRÜSTUNG</translation>
    </message>
    <message>
        <source>Equipment visibility</source>
        <translation>Sichtbarkeit der Ausrüstung</translation>
    </message>
    <message>
        <source>You control equipment sharing</source>
        <translation>Du bestimmst, was von deiner Ausrüstung geteilt wird</translation>
    </message>
    <message>
        <source>Only safe profile fields are shown: vehicle type, year, make, model, nickname, and modifications. Mileage, hours, and private notes are never shared.</source>
        <translation>Nur unbedenkliche Angaben werden gezeigt: Fahrzeugart, Baujahr, Hersteller, Modell, Spitzname und Umbauten. Kilometerstand, Stunden und private Notizen werden nie geteilt.</translation>
    </message>
    <message>
        <source>SAVE EQUIPMENT PRIVACY</source>
        <translation>AUSRÜSTUNGS-PRIVATSPHÄRE SPEICHERN</translation>
    </message>
    <message>
        <source>All location sharing stopped</source>
        <translation>Standortfreigabe ganz beendet</translation>
    </message>
    <message>
        <source>Sign in to change equipment sharing</source>
        <translation>Melde dich an, um die Freigabe der Ausrüstung zu ändern</translation>
    </message>
    <message>
        <source>Equipment privacy saved</source>
        <translation>Privatsphäre der Ausrüstung gespeichert</translation>
    </message>
    <message>
        <source>Could not save privacy setting</source>
        <translation>Die Privatsphäre-Einstellung konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Display name</source>
        <translation>Anzeigename</translation>
    </message>
    <message>
        <source>About your riding</source>
        <translation>Über dein Fahren</translation>
    </message>
    <message>
        <source>City, state or region</source>
        <translation>Stadt, Bundesland oder Region</translation>
    </message>
    <message>
        <source>Phone (private)</source>
        <translation>Telefon (privat)</translation>
    </message>
    <message>
        <source>Emergency contact (private)</source>
        <translation>Notfallkontakt (privat)</translation>
    </message>
    <message>
        <source>Riding styles: UTV, ATV, DIRT BIKE, 4X4</source>
        <translation>Fahrstile: UTV, ATV, DIRT BIKE, 4X4</translation>
    </message>
    <message>
        <source>Profile photo</source>
        <translation>Profilfoto</translation>
    </message>
    <message>
        <source>RIDER PROFILE</source>
        <translation>FAHRERPROFIL</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Du</translation>
    </message>
    <message>
        <source>EDIT PROFILE &amp; PHOTO</source>
        <translation>PROFIL &amp; FOTO BEARBEITEN</translation>
    </message>
    <message>
        <source>Safety first</source>
        <translation>Sicherheit zuerst</translation>
    </message>
    <message>
        <source>Kelvaro does not replace 911 or satellite emergency equipment. Tell someone where you ride.</source>
        <translation>Kelvaro ersetzt weder den Notruf noch Satelliten-Notfallgeräte. Sag jemandem, wo du fährst.</translation>
    </message>
    <message>
        <source>SIGN OUT</source>
        <translation>ABMELDEN</translation>
    </message>
    <message>
        <source>SIGN IN / CREATE ACCOUNT</source>
        <translation>ANMELDEN / KONTO ERSTELLEN</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Einheiten</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Metric (km, m)</source>
        <translation>Metrisch (km, m)</translation>
    </message>
    <message>
        <source>Imperial (mi, ft)</source>
        <translation>Imperial (mi, ft)</translation>
    </message>
    <message>
        <source>Location hidden</source>
        <translation>Standort verborgen</translation>
    </message>
    <message>
        <source>RIDES</source>
        <translation>FAHRTEN</translation>
    </message>
    <message>
        <source>Edit your profile</source>
        <translation>Profil bearbeiten</translation>
    </message>
    <message>
        <source>Profile information and photos sync to your Kelvaro account.</source>
        <translation>Profilangaben und Fotos werden mit deinem Kelvaro-Konto synchronisiert.</translation>
    </message>
    <message>
        <source>CHOOSE PROFILE PHOTO</source>
        <translation>PROFILFOTO WÄHLEN</translation>
    </message>
    <message>
        <source>Profile privacy</source>
        <translation>Profil-Privatsphäre</translation>
    </message>
    <message>
        <source>Phone and emergency contact remain private. Equipment visibility is controlled separately under Privacy &amp; location.</source>
        <translation>Telefon und Notfallkontakt bleiben privat. Die Sichtbarkeit der Ausrüstung stellst du unter Privatsphäre &amp; Standort ein.</translation>
    </message>
    <message>
        <source>SAVE PROFILE</source>
        <translation>PROFIL SPEICHERN</translation>
    </message>
    <message>
        <source>Display name is required</source>
        <translation>Ein Anzeigename ist erforderlich</translation>
    </message>
    <message>
        <source>Profile could not be saved. Use ATV, UTV, DIRT BIKE, 4X4, DUAL SPORT, or OVERLAND.</source>
        <translation>Das Profil konnte nicht gespeichert werden. Verwende ATV, UTV, DIRT BIKE, 4X4, DUAL SPORT oder OVERLAND.</translation>
    </message>
    <message>
        <source>Profile saved</source>
        <translation>Profil gespeichert</translation>
    </message>
    <message>
        <source>Sign in before adding a profile photo</source>
        <translation>Melde dich an, bevor du ein Profilfoto hinzufügst</translation>
    </message>
    <message>
        <source>Uploading profile photo…</source>
        <translation>Profilfoto wird hochgeladen …</translation>
    </message>
    <message>
        <source>Profile photo could not be uploaded</source>
        <translation>Das Profilfoto konnte nicht hochgeladen werden</translation>
    </message>
    <message>
        <source>Profile photo updated</source>
        <translation>Profilfoto aktualisiert</translation>
    </message>
    <message numerus="yes">
        <source>%n notification(s) could not be marked read</source>
        <translation>
            <numerusform>%n Benachrichtigung konnte nicht als gelesen markiert werden</numerusform>
            <numerusform>%n Benachrichtigungen konnten nicht als gelesen markiert werden</numerusform>
        </translation>
    </message>
    <message>
        <source>Ride history</source>
        <translation>Fahrtenverlauf</translation>
    </message>
    <message>
        <source>Trail Journal</source>
        <translation>Trail-Journal</translation>
    </message>
    <message>
        <source>Offline data</source>
        <translation>Offline-Daten</translation>
    </message>
    <message>
        <source>Privacy &amp; location</source>
        <translation>Privatsphäre &amp; Standort</translation>
    </message>
    <message>
        <source>Unable to reach Kelvaro. Friend requests need a connection.</source>
        <translation>Kelvaro ist nicht erreichbar. Freundschaftsanfragen brauchen eine Verbindung.</translation>
    </message>
    <message>
        <source>WITHDRAW REQUEST</source>
        <translation>ANFRAGE ZURÜCKZIEHEN</translation>
    </message>
    <message>
        <source>REMOVE FRIEND</source>
        <translation>FREUND ENTFERNEN</translation>
    </message>
    <message>
        <source>ADD A FRIEND</source>
        <translation>FREUND HINZUFÜGEN</translation>
    </message>
    <message>
        <source>Rider&apos;s username</source>
        <translation>Benutzername des Fahrers</translation>
    </message>
    <message>
        <source>SEND FRIEND REQUEST</source>
        <translation>FREUNDSCHAFTSANFRAGE SENDEN</translation>
    </message>
    <message>
        <source>Could not answer the friend request</source>
        <translation>Die Freundschaftsanfrage konnte nicht beantwortet werden</translation>
    </message>
    <message>
        <source>You and %1 are now friends</source>
        <translation>Du und %1 seid jetzt befreundet</translation>
    </message>
    <message>
        <source>Friend request declined</source>
        <translation>Freundschaftsanfrage abgelehnt</translation>
    </message>
    <message>
        <source>Enter a rider&apos;s username</source>
        <translation>Gib den Benutzernamen eines Fahrers ein</translation>
    </message>
    <message>
        <source>Could not send the friend request</source>
        <translation>Die Freundschaftsanfrage konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>Friend request sent to %1</source>
        <translation>Freundschaftsanfrage an %1 gesendet</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Could not withdraw the friend request</source>
        <translation>Die Freundschaftsanfrage konnte nicht zurückgezogen werden</translation>
    </message>
    <message>
        <source>Could not remove the friend</source>
        <translation>Der Freund konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>Friend request withdrawn</source>
        <translation>Freundschaftsanfrage zurückgezogen</translation>
    </message>
    <message>
        <source>%1 removed from your friends</source>
        <translation>%1 aus deinen Freunden entfernt</translation>
    </message>
    <message>
        <source>FRIENDS</source>
        <translation>FREUNDE</translation>
    </message>
    <message>
        <source>ACCEPT</source>
        <translation>ANNEHMEN</translation>
    </message>
    <message>
        <source>DECLINE</source>
        <translation>ABLEHNEN</translation>
    </message>
    <message>
        <source>%1 is no longer your friend; either of you can ask again later.</source>
        <translation>%1 ist nicht mehr dein Freund; ihr könnt später beide wieder fragen.</translation>
    </message>
    <message>
        <source>CONNECTIONS</source>
        <translation>VERBINDUNGEN</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>AKTUALISIEREN</translation>
    </message>
    <message>
        <source>ALERTS</source>
        <translation>MELDUNGEN</translation>
    </message>
    <message>
        <source>Could not refresh the lists</source>
        <translation>Die Listen konnten nicht aktualisiert werden</translation>
    </message>
    <message>
        <source>Signed out • rides stay on this phone</source>
        <translation>Abgemeldet • Fahrten bleiben auf diesem Telefon</translation>
    </message>
    <message>
        <source>Enter the name other riders see</source>
        <translation>Gib den Namen ein, den andere Fahrer sehen</translation>
    </message>
</context>
<context>
    <name>RideDetailScreens</name>
    <message>
        <source>RIDE DETAIL</source>
        <translation>FAHRTDETAILS</translation>
    </message>
    <message>
        <source>Ride route map</source>
        <translation>Karte der Fahrtroute</translation>
    </message>
    <message>
        <source>ELEVATION</source>
        <translation>HÖHENPROFIL</translation>
    </message>
    <message>
        <source>EXPORT GPX</source>
        <translation>GPX EXPORTIEREN</translation>
    </message>
    <message>
        <source>DELETE RIDE</source>
        <translation>FAHRT LÖSCHEN</translation>
    </message>
    <message>
        <source>DISTANCE</source>
        <translation>STRECKE</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>ZEIT</translation>
    </message>
    <message>
        <source>CLIMB</source>
        <translation>ANSTIEG</translation>
    </message>
    <message>
        <source>AVG </source>
        <translation>Ø </translation>
    </message>
    <message>
        <source>TOP </source>
        <translation>MAX </translation>
    </message>
    <message>
        <source>MARKS</source>
        <translation>MARKEN</translation>
    </message>
    <message>
        <source>Ride name</source>
        <translation>Name der Fahrt</translation>
    </message>
    <message>
        <source>Give the ride a name</source>
        <translation>Gib der Fahrt einen Namen</translation>
    </message>
    <message>
        <source>RENAME</source>
        <translation>UMBENENNEN</translation>
    </message>
    <message>
        <source>Ride renamed</source>
        <translation>Fahrt umbenannt</translation>
    </message>
    <message>
        <source>This removes the ride, its track and its marks from this phone and from your account. It cannot be undone.</source>
        <translation>Damit werden die Fahrt, ihre Spur und ihre Marken von diesem Telefon und aus deinem Konto entfernt. Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Finish the ride before deleting it</source>
        <translation>Beende die Fahrt, bevor du sie löschst</translation>
    </message>
    <message>
        <source>Ride deleted</source>
        <translation>Fahrt gelöscht</translation>
    </message>
    <message>
        <source>The ride could not be exported: </source>
        <translation>Die Fahrt konnte nicht exportiert werden: </translation>
    </message>
    <message>
        <source>Ride exported as </source>
        <translation>Fahrt exportiert als </translation>
    </message>
    <message>
        <source>no room for the file on this phone</source>
        <translation>kein Platz für die Datei auf diesem Telefon</translation>
    </message>
    <message>
        <source>Export ride as GPX</source>
        <translation>Fahrt als GPX exportieren</translation>
    </message>
    <message>
        <source>GPX files (*.gpx)</source>
        <translation>GPX-Dateien (*.gpx)</translation>
    </message>
    <message>
        <source>The ride could not be shared</source>
        <translation>Die Fahrt konnte nicht geteilt werden</translation>
    </message>
    <message>
        <source>Trail Ride</source>
        <translation>Trail-Fahrt</translation>
    </message>
    <message>
        <source>Trail-Ride</source>
        <translation>Trail-Fahrt</translation>
    </message>
    <message numerus="yes">
        <source>%1 • %2 • %n mark(s)</source>
        <translation>
            <numerusform>%1 • %2 • %n Marke</numerusform>
            <numerusform>%1 • %2 • %n Marken</numerusform>
        </translation>
    </message>
    <message>
        <source>Recording: </source>
        <translation>Aufnahme: </translation>
    </message>
    <message>
        <source>MACHINE: NONE</source>
        <translation>MASCHINE: KEINE</translation>
    </message>
    <message>
        <source>MACHINE: %1</source>
        <translation>MASCHINE: %1</translation>
    </message>
    <message>
        <source>Ridden on no machine, tap to choose one</source>
        <translation>Ohne Maschine gefahren, tippen zum Auswählen</translation>
    </message>
    <message>
        <source>Ridden on %1, tap to change</source>
        <translation>Gefahren mit %1, tippen zum Ändern</translation>
    </message>
    <message>
        <source>NO MACHINE</source>
        <translation>KEINE MASCHINE</translation>
    </message>
    <message>
        <source>RIDDEN ON</source>
        <translation>GEFAHREN MIT</translation>
    </message>
    <message>
        <source>The ride&apos;s distance and time move to the machine you choose.</source>
        <translation>Strecke und Zeit der Fahrt gehen auf die gewählte Maschine über.</translation>
    </message>
</context>
<context>
    <name>RideNames</name>
    <message>
        <source>%1 night ride</source>
        <translation>Ausfahrt in der %1nacht</translation>
    </message>
    <message>
        <source>%1 morning ride</source>
        <translation>Ausfahrt am %1morgen</translation>
    </message>
    <message>
        <source>%1 afternoon ride</source>
        <translation>Ausfahrt am %1nachmittag</translation>
    </message>
    <message>
        <source>%1 evening ride</source>
        <translation>Ausfahrt am %1abend</translation>
    </message>
    <message>
        <source>%1 near %2</source>
        <translation>%1 bei %2</translation>
    </message>
</context>
<context>
    <name>RideScreens</name>
    <message>
        <source>DISTANCE</source>
        <translation>STRECKE</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>ZEIT</translation>
    </message>
    <message>
        <source>SPEED</source>
        <translation>TEMPO</translation>
    </message>
    <message>
        <source>MARK</source>
        <translation>MARKE</translation>
    </message>
    <message>
        <source>GROUP</source>
        <translation>GRUPPE</translation>
    </message>
    <message>
        <source>BREADCRUMB</source>
        <translation>SPUR</translation>
    </message>
    <message>
        <source>PAUSE</source>
        <translation>PAUSE</translation>
    </message>
    <message>
        <source>FINISH</source>
        <translation>BEENDEN</translation>
    </message>
    <message>
        <source>
DISTANCE</source>
        <translation>
STRECKE</translation>
    </message>
    <message>
        <source>
TIME</source>
        <translation>
ZEIT</translation>
    </message>
    <message>
        <source>
SPEED</source>
        <translation>
TEMPO</translation>
    </message>
    <message>
        <source>RIDE SAVED</source>
        <translation>FAHRT GESPEICHERT</translation>
    </message>
    <message>
        <source>Ride complete</source>
        <translation>Fahrt abgeschlossen</translation>
    </message>
    <message>
        <source>saved on this phone</source>
        <translation>auf diesem Telefon gespeichert</translation>
    </message>
    <message>
        <source>MAX</source>
        <translation>MAX</translation>
    </message>
    <message>
        <source>MARKS</source>
        <translation>MARKEN</translation>
    </message>
    <message>
        <source>Sync status</source>
        <translation>Synchronisierung</translation>
    </message>
    <message>
        <source>Ride data is stored locally first and syncs to a signed-in account when service returns.</source>
        <translation>Fahrtdaten werden zuerst lokal gespeichert und mit einem angemeldeten Konto synchronisiert, sobald der Dienst wieder erreichbar ist.</translation>
    </message>
    <message>
        <source>VIEW RIDE HISTORY</source>
        <translation>FAHRTENVERLAUF ANSEHEN</translation>
    </message>
    <message>
        <source>DONE</source>
        <translation>FERTIG</translation>
    </message>
    <message>
        <source>YOUR ADVENTURES</source>
        <translation>DEINE ABENTEUER</translation>
    </message>
    <message>
        <source>Ride history</source>
        <translation>Fahrtenverlauf</translation>
    </message>
    <message>
        <source>No recorded rides</source>
        <translation>Keine aufgezeichneten Fahrten</translation>
    </message>
    <message>
        <source>Tap Start Ride to create your first GPS breadcrumb.</source>
        <translation>Tippe auf „Fahrt starten“, um deine erste GPS-Spur aufzuzeichnen.</translation>
    </message>
    <message>
        <source>Waiting for a GPS fix</source>
        <translation>Warte auf GPS-Position</translation>
    </message>
    <message>
        <source>MARK THE TRAIL</source>
        <translation>TRAIL MARKIEREN</translation>
    </message>
    <message>
        <source>GPS coordinates and time are captured from this device.</source>
        <translation>GPS-Koordinaten und Uhrzeit kommen von diesem Gerät.</translation>
    </message>
    <message>
        <source>A GPS fix is required to report a trail issue</source>
        <translation>Für eine Trail-Meldung wird eine GPS-Position benötigt</translation>
    </message>
    <message>
        <source> recorded</source>
        <translation> aufgezeichnet</translation>
    </message>
    <message>
        <source>GROUP RIDE</source>
        <translation>GRUPPENAUSFAHRT</translation>
    </message>
    <message>
        <source>EMERGENCY / SOS</source>
        <translation>NOTFALL / SOS</translation>
    </message>
    <message>
        <source>COPY COORDINATES</source>
        <translation>KOORDINATEN KOPIEREN</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>SCHLIESSEN</translation>
    </message>
    <message>
        <source>Coordinates copied</source>
        <translation>Koordinaten kopiert</translation>
    </message>
    <message>
        <source>RECORDING</source>
        <translation>AUFNAHME</translation>
    </message>
    <message>
        <source>PAUSED</source>
        <translation>PAUSIERT</translation>
    </message>
    <message>
        <source>PAUSED • not recording</source>
        <translation>PAUSIERT • keine Aufnahme</translation>
    </message>
    <message>
        <source>RESUME</source>
        <translation>FORTSETZEN</translation>
    </message>
    <message>
        <source>Recording health: </source>
        <translation>Zustand der Aufnahme: </translation>
    </message>
    <message>
        <source>%1 s ago</source>
        <translation>vor %1 s</translation>
    </message>
    <message>
        <source>%1 vague</source>
        <translation>%1 ungenau</translation>
    </message>
    <message numerus="yes">
        <source>%n jump(s)</source>
        <translation>
            <numerusform>%n Sprung</numerusform>
            <numerusform>%n Sprünge</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 off the globe</source>
        <translation>%1 außerhalb der Erde</translation>
    </message>
    <message numerus="yes">
        <source>%n fix(es) dropped</source>
        <translation>
            <numerusform>%n Position verworfen</numerusform>
            <numerusform>%n Positionen verworfen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n GPS gap(s)</source>
        <translation>
            <numerusform>%n GPS-Lücke</numerusform>
            <numerusform>%n GPS-Lücken</numerusform>
        </translation>
    </message>
    <message>
        <source> in all</source>
        <translation> insgesamt</translation>
    </message>
    <message>
        <source>GPS </source>
        <translation>GPS </translation>
    </message>
    <message>
        <source>No GPS fix yet</source>
        <translation>Noch keine GPS-Position</translation>
    </message>
    <message>
        <source>saved </source>
        <translation>gespeichert </translation>
    </message>
    <message>
        <source>MOVING</source>
        <translation>IN FAHRT</translation>
    </message>
    <message>
        <source>TOTAL</source>
        <translation>GESAMT</translation>
    </message>
    <message>
        <source>%1 • %2 moving • %3</source>
        <translation>%1 • %2 in Fahrt • %3</translation>
    </message>
    <message numerus="yes">
        <source>%n mark(s)</source>
        <translation>
            <numerusform>%n Marke</numerusform>
            <numerusform>%n Marken</numerusform>
        </translation>
    </message>
    <message>
        <source>FINISH THIS RIDE?</source>
        <translation>DIESE FAHRT BEENDEN?</translation>
    </message>
    <message>
        <source>The ride is saved on this phone.</source>
        <translation>Die Fahrt wird auf diesem Telefon gespeichert.</translation>
    </message>
    <message>
        <source>FINISH AND SAVE</source>
        <translation>BEENDEN UND SPEICHERN</translation>
    </message>
    <message>
        <source>KEEP RIDING</source>
        <translation>WEITERFAHREN</translation>
    </message>
    <message>
        <source>DISCARD RIDE</source>
        <translation>FAHRT VERWERFEN</translation>
    </message>
    <message>
        <source>DISCARD THIS RIDE?</source>
        <translation>DIESE FAHRT VERWERFEN?</translation>
    </message>
    <message>
        <source>The track is removed from this phone and never sent. Trail marks already placed stay reported. This cannot be undone.</source>
        <translation>Die Spur wird von diesem Telefon entfernt und nie gesendet. Bereits gesetzte Trail-Marken bleiben gemeldet. Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Ride discarded</source>
        <translation>Fahrt verworfen</translation>
    </message>
    <message>
        <source>Live position sharing with a ride group is not available: the service cannot pass live positions to a group yet, so nothing is sent and no one in your group sees where you are. Use SOS to send your coordinates yourself.</source>
        <translation>Das Teilen der Live-Position mit einer Fahrgruppe ist nicht verfügbar: Der Dienst kann Live-Positionen noch nicht an eine Gruppe weitergeben. Es wird also nichts gesendet, und niemand in deiner Gruppe sieht, wo du bist. Mit SOS kannst du deine Koordinaten selbst senden.</translation>
    </message>
    <message>
        <source>Recorded route shown; no turn-by-turn routing</source>
        <translation>Aufgezeichnete Strecke angezeigt; keine Navigation Abbiegung für Abbiegung</translation>
    </message>
    <message>
        <source>GPS fix %1 old</source>
        <translation>GPS-Position %1 alt</translation>
    </message>
    <message>
        <source>GPS fix of unknown age</source>
        <translation>GPS-Position unbekannten Alters</translation>
    </message>
    <message>
        <source>Kelvaro does not replace %1 or satellite emergency equipment.</source>
        <translation>Kelvaro ersetzt weder den Notruf %1 noch Satelliten-Notrufgeräte.</translation>
    </message>
    <message>
        <source>Current coordinates: </source>
        <translation>Aktuelle Koordinaten: </translation>
    </message>
    <message>
        <source>You may have moved since.</source>
        <translation>Du bist seitdem vielleicht weitergefahren.</translation>
    </message>
    <message>
        <source>Add an emergency contact with a phone number to your profile to text or call them from here.</source>
        <translation>Trage in deinem Profil einen Notfallkontakt mit Telefonnummer ein, um ihm von hier aus zu schreiben oder ihn anzurufen.</translation>
    </message>
    <message>
        <source>SOS: I need help. My phone has no GPS position yet.</source>
        <translation>SOS: Ich brauche Hilfe. Mein Telefon hat noch keine GPS-Position.</translation>
    </message>
    <message>
        <source>SOS: I need help. My position (%1):</source>
        <translation>SOS: Ich brauche Hilfe. Meine Position (%1):</translation>
    </message>
    <message>
        <source>EMERGENCY CONTACT</source>
        <translation>NOTFALLKONTAKT</translation>
    </message>
    <message>
        <source>SHARE POSITION</source>
        <translation>POSITION TEILEN</translation>
    </message>
    <message>
        <source>SOS</source>
        <translation>SOS</translation>
    </message>
    <message>
        <source>TEXT %1</source>
        <translation>SMS AN %1</translation>
    </message>
    <message>
        <source>CALL %1</source>
        <translation>%1 ANRUFEN</translation>
    </message>
    <message>
        <source>not saved yet</source>
        <translation>noch nicht gespeichert</translation>
    </message>
    <message>
        <source>Ride route map</source>
        <translation>Karte der Fahrtroute</translation>
    </message>
</context>
<context>
    <name>RouteThumbnail</name>
    <message>
        <source>Route of the ride</source>
        <translation>Strecke der Fahrt</translation>
    </message>
</context>
<context>
    <name>SavedContent</name>
    <message>
        <source>just now</source>
        <translation>gerade eben</translation>
    </message>
    <message numerus="yes">
        <source>%n min ago</source>
        <translation>
            <numerusform>vor %n Min.</numerusform>
            <numerusform>vor %n Min.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n h ago</source>
        <translation>
            <numerusform>vor %n Std.</numerusform>
            <numerusform>vor %n Std.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n d ago</source>
        <translation>
            <numerusform>vor %n Tag</numerusform>
            <numerusform>vor %n Tagen</numerusform>
        </translation>
    </message>
    <message>
        <source>Saved %1 — not refreshed</source>
        <translation>Gespeichert %1 — nicht aktualisiert</translation>
    </message>
    <message>
        <source>Saved %1 — offline</source>
        <translation>Gespeichert %1 — offline</translation>
    </message>
</context>
<context>
    <name>SavedTrailScreens</name>
    <message>
        <source>None supplied — check local rules</source>
        <translation>Keine Angaben – örtliche Regeln prüfen</translation>
    </message>
    <message>
        <source>Imported from a GPX file on this phone. Access is not verified: confirm the rules with the land manager.</source>
        <translation>Aus einer GPX-Datei auf diesem Telefon importiert. Der Zugang ist nicht geprüft: Kläre die Regeln mit der Flächenverwaltung.</translation>
    </message>
    <message>
        <source>ON THIS PHONE</source>
        <translation>AUF DIESEM TELEFON</translation>
    </message>
    <message>
        <source>Saved trails</source>
        <translation>Gespeicherte Trails</translation>
    </message>
    <message>
        <source>IMPORT GPX</source>
        <translation>GPX IMPORTIEREN</translation>
    </message>
    <message>
        <source>No saved trails yet</source>
        <translation>Noch keine gespeicherten Trails</translation>
    </message>
    <message>
        <source>Import a GPX file, or save a trail from the map.</source>
        <translation>Importiere eine GPX-Datei oder speichere einen Trail von der Karte.</translation>
    </message>
    <message>
        <source>Import a GPX file</source>
        <translation>GPX-Datei importieren</translation>
    </message>
    <message>
        <source>Imported trail</source>
        <translation>Importierter Trail</translation>
    </message>
    <message>
        <source>Imported %1 as a saved trail</source>
        <translation>%1 als gespeicherten Trail importiert</translation>
    </message>
    <message>
        <source>the file ends early at line %1</source>
        <translation>die Datei endet vorzeitig in Zeile %1</translation>
    </message>
    <message>
        <source>IMPORT THE PART READ</source>
        <translation>GELESENEN TEIL IMPORTIEREN</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Imported GPX</source>
        <translation>Importierte GPX-Datei</translation>
    </message>
    <message>
        <source>GPX file</source>
        <translation>GPX-Datei</translation>
    </message>
    <message>
        <source>Imported the part of %1 before the break (%2) as a saved trail</source>
        <translation>Der Teil von %1 vor dem Abbruch (%2) wurde als gespeicherter Trail importiert</translation>
    </message>
    <message>
        <source>GPX files (*.gpx);;All files (*)</source>
        <translation>GPX-Dateien (*.gpx);;Alle Dateien (*)</translation>
    </message>
    <message numerus="yes">
        <source>%1: %2; nothing imported. Import the %n point(s) read before it?</source>
        <translation>
            <numerusform>%1: %2; nichts importiert. Den %n davor gelesenen Punkt importieren?</numerusform>
            <numerusform>%1: %2; nichts importiert. Die %n davor gelesenen Punkte importieren?</numerusform>
        </translation>
    </message>
    <message>
        <source>WAYPOINT</source>
        <translation>WEGPUNKT</translation>
    </message>
    <message>
        <source>%1 is still being imported</source>
        <translation>%1 wird noch importiert</translation>
    </message>
    <message>
        <source>Import cancelled; nothing was kept</source>
        <translation>Import abgebrochen; nichts wurde behalten</translation>
    </message>
    <message>
        <source>Importing %1</source>
        <translation>%1 wird importiert</translation>
    </message>
    <message>
        <source>Import progress</source>
        <translation>Importfortschritt</translation>
    </message>
    <message>
        <source>CANCEL IMPORT</source>
        <translation>IMPORT ABBRECHEN</translation>
    </message>
    <message>
        <source>%1 holds no track or route to import</source>
        <translation>%1 enthält keine Spur oder Route zum Importieren</translation>
    </message>
</context>
<context>
    <name>ScreenGroup</name>
    <message>
        <source>Phone storage is full — this ride is not saved yet. Free some space.</source>
        <translation>Der Telefonspeicher ist voll — diese Fahrt ist noch nicht gespeichert. Gib etwas Speicher frei.</translation>
    </message>
</context>
<context>
    <name>ServiceWords</name>
    <message>
        <source>Owner</source>
        <translation>Inhaber</translation>
    </message>
    <message>
        <source>Admin</source>
        <translation>Admin</translation>
    </message>
    <message>
        <source>Backup admin</source>
        <translation>Ersatz-Admin</translation>
    </message>
    <message>
        <source>Member</source>
        <translation>Mitglied</translation>
    </message>
    <message>
        <source>Asked to join</source>
        <translation>Möchte beitreten</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>Entfernt</translation>
    </message>
    <message>
        <source>Not a member</source>
        <translation>Kein Mitglied</translation>
    </message>
    <message>
        <source>Going</source>
        <translation>Dabei</translation>
    </message>
    <message>
        <source>Interested</source>
        <translation>Interessiert</translation>
    </message>
    <message>
        <source>Not going</source>
        <translation>Nicht dabei</translation>
    </message>
    <message>
        <source>Group ride</source>
        <translation>Gruppenausfahrt</translation>
    </message>
    <message>
        <source>Meetup</source>
        <translation>Treffen</translation>
    </message>
    <message>
        <source>Trail cleanup</source>
        <translation>Trail-Aufräumaktion</translation>
    </message>
    <message>
        <source>Rally</source>
        <translation>Rallye</translation>
    </message>
    <message>
        <source>Training</source>
        <translation>Training</translation>
    </message>
    <message>
        <source>Guided tour</source>
        <translation>Geführte Tour</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <source>Friend request</source>
        <translation>Freundschaftsanfrage</translation>
    </message>
    <message>
        <source>New friend</source>
        <translation>Neuer Freund</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Welcome</source>
        <translation>Willkommen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Neuigkeit</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>Ausstehend</translation>
    </message>
    <message>
        <source>Friends</source>
        <translation>Befreundet</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Offen</translation>
    </message>
    <message>
        <source>Open in season</source>
        <translation>In der Saison offen</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Restricted</source>
        <translation>Eingeschränkt</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Easy</source>
        <translation>Leicht</translation>
    </message>
    <message>
        <source>Moderate</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Difficult</source>
        <translation>Schwer</translation>
    </message>
    <message>
        <source>Extreme</source>
        <translation>Extrem</translation>
    </message>
    <message>
        <source>Verified</source>
        <translation>Geprüft</translation>
    </message>
    <message>
        <source>Unverified</source>
        <translation>Ungeprüft</translation>
    </message>
</context>
<context>
    <name>TrailScreens</name>
    <message>
        <source> GB</source>
        <translation> GB</translation>
    </message>
    <message>
        <source> MB</source>
        <translation> MB</translation>
    </message>
    <message>
        <source>ZOOM %1</source>
        <translation>ZOOM %1</translation>
    </message>
    <message>
        <source>BUDGET 1 GB</source>
        <translation>BUDGET 1 GB</translation>
    </message>
    <message>
        <source>BUDGET 2 GB</source>
        <translation>BUDGET 2 GB</translation>
    </message>
    <message>
        <source>BUDGET 4 GB</source>
        <translation>BUDGET 4 GB</translation>
    </message>
    <message>
        <source>BUDGET 8 GB</source>
        <translation>BUDGET 8 GB</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>%1 is saved for offline use; %2 map tiles could not be had</source>
        <translation>%1 ist offline gespeichert; %2 Kartenkacheln konnten nicht geladen werden</translation>
    </message>
    <message>
        <source>%1 is saved for offline use</source>
        <translation>%1 ist offline gespeichert</translation>
    </message>
    <message>
        <source>Region of %1</source>
        <translation>Region um %1</translation>
    </message>
    <message>
        <source>SAVE FOR OFFLINE</source>
        <translation>OFFLINE SPEICHERN</translation>
    </message>
    <message>
        <source>Choose a region</source>
        <translation>Region wählen</translation>
    </message>
    <message>
        <source>Region name</source>
        <translation>Name der Region</translation>
    </message>
    <message>
        <source>Lowest zoom</source>
        <translation>Kleinster Zoom</translation>
    </message>
    <message>
        <source>Highest zoom</source>
        <translation>Größter Zoom</translation>
    </message>
    <message>
        <source>Estimated download</source>
        <translation>Geschätzter Download</translation>
    </message>
    <message>
        <source>About %1 map tiles%2%3
Free offline budget: %4 of %5</source>
        <translation>Etwa %1 Kartenkacheln%2%3
Freies Offline-Budget: %4 von %5</translation>
    </message>
    <message>
        <source>Cannot save this region</source>
        <translation>Diese Region kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>DOWNLOAD REGION</source>
        <translation>REGION HERUNTERLADEN</translation>
    </message>
    <message>
        <source>What is kept</source>
        <translation>Was gespeichert wird</translation>
    </message>
    <message>
        <source>The map of this rectangle at the chosen zooms, and the trails and riding areas inside it. Downloads continue after a restart or a lost connection.</source>
        <translation>Die Karte dieses Rechtecks in den gewählten Zoomstufen sowie die Trails und Fahrgebiete darin. Downloads laufen nach einem Neustart oder Verbindungsabbruch weiter.</translation>
    </message>
    <message>
        <source>This region could not be saved on this phone</source>
        <translation>Diese Region konnte auf diesem Telefon nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Downloading %1 for offline use</source>
        <translation>%1 wird für offline heruntergeladen</translation>
    </message>
    <message>
        <source>Offline budget</source>
        <translation>Offline-Budget</translation>
    </message>
    <message>
        <source>Saved region</source>
        <translation>Gespeicherte Region</translation>
    </message>
    <message>
        <source>%1 • updated %2</source>
        <translation>%1 • aktualisiert %2</translation>
    </message>
    <message>
        <source>DOWNLOAD THIS AREA</source>
        <translation>DIESES GEBIET HERUNTERLADEN</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Download-Fortschritt</translation>
    </message>
    <message>
        <source>PAUSE</source>
        <translation>PAUSE</translation>
    </message>
    <message>
        <source>RESUME</source>
        <translation>FORTSETZEN</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>LÖSCHEN</translation>
    </message>
    <message>
        <source>%1 of %2 tiles • %3</source>
        <translation>%1 von %2 Kacheln • %3</translation>
    </message>
    <message>
        <source> • waiting for a connection</source>
        <translation> • wartet auf Verbindung</translation>
    </message>
    <message>
        <source> • waiting</source>
        <translation> • wartet</translation>
    </message>
    <message>
        <source>NO SIGNAL? BE PREPARED.</source>
        <translation>KEIN EMPFANG? SEI VORBEREITET.</translation>
    </message>
    <message>
        <source>Offline data</source>
        <translation>Offline-Daten</translation>
    </message>
    <message>
        <source>What stays available</source>
        <translation>Was verfügbar bleibt</translation>
    </message>
    <message>
        <source>GPS ride recording, saved regions (their map, trails and riding areas), ride marks, and breadcrumb history work without service.</source>
        <translation>GPS-Fahrtaufzeichnung, gespeicherte Regionen (Karte, Trails und Fahrgebiete), Fahrtmarken und der Spurverlauf funktionieren ohne Dienst.</translation>
    </message>
    <message>
        <source>SAVE THIS AREA FOR OFFLINE</source>
        <translation>DIESES GEBIET OFFLINE SPEICHERN</translation>
    </message>
    <message>
        <source>SAVED TRAILS</source>
        <translation>GESPEICHERTE TRAILS</translation>
    </message>
    <message>
        <source>OPEN</source>
        <translation>ÖFFNEN</translation>
    </message>
    <message>
        <source>Nothing saved yet</source>
        <translation>Noch nichts gespeichert</translation>
    </message>
    <message>
        <source>Save the map area you will ride before leaving coverage.</source>
        <translation>Speichere das Kartengebiet, in dem du fährst, bevor du das Netz verlässt.</translation>
    </message>
    <message>
        <source>ALL VEHICLES</source>
        <translation>ALLE FAHRZEUGE</translation>
    </message>
    <message>
        <source>ALL TYPES</source>
        <translation>ALLE ARTEN</translation>
    </message>
    <message>
        <source>OFFICIAL TRAILS</source>
        <translation>OFFIZIELLE TRAILS</translation>
    </message>
    <message>
        <source>TRAIL SYSTEMS</source>
        <translation>TRAIL-SYSTEME</translation>
    </message>
    <message>
        <source>OFF-ROAD PARKS</source>
        <translation>OFFROAD-PARKS</translation>
    </message>
    <message>
        <source>MUD PARKS</source>
        <translation>SCHLAMM-PARKS</translation>
    </message>
    <message>
        <source>Trail map</source>
        <translation>Trail-Karte</translation>
    </message>
    <message>
        <source>TRAIL DISCOVERY</source>
        <translation>TRAILS ENTDECKEN</translation>
    </message>
    <message>
        <source>Explore real map data</source>
        <translation>Echte Kartendaten erkunden</translation>
    </message>
    <message>
        <source>Search any U.S. trail, forest, park, or route</source>
        <translation>Suche Trails, Wälder, Parks oder Routen in den USA</translation>
    </message>
    <message>
        <source>Vehicle filter</source>
        <translation>Fahrzeugfilter</translation>
    </message>
    <message>
        <source>Area type filter</source>
        <translation>Gebietsfilter</translation>
    </message>
    <message>
        <source>SEARCH NATIONWIDE</source>
        <translation>LANDESWEIT SUCHEN</translation>
    </message>
    <message>
        <source>REAL MAP</source>
        <translation>ECHTE KARTE</translation>
    </message>
    <message>
        <source>PUBLIC ATV / OHV DESTINATIONS</source>
        <translation>ÖFFENTLICHE ATV-/OHV-ZIELE</translation>
    </message>
    <message>
        <source>No sourced riding areas loaded</source>
        <translation>Keine belegten Fahrgebiete geladen</translation>
    </message>
    <message>
        <source>Reconnect to load public lands and public-admission parks.</source>
        <translation>Stelle die Verbindung wieder her, um öffentliche Flächen und Parks zu laden.</translation>
    </message>
    <message>
        <source>OFFICIAL MOTOR-VEHICLE ROUTES NEARBY</source>
        <translation>OFFIZIELLE KFZ-ROUTEN IN DER NÄHE</translation>
    </message>
    <message>
        <source>UNVERIFIED MAP TRACKS</source>
        <translation>UNGEPRÜFTE KARTENSTRECKEN</translation>
    </message>
    <message>
        <source>No trail lines found</source>
        <translation>Keine Trail-Linien gefunden</translation>
    </message>
    <message>
        <source>Open a sourced riding area to load its official routes, or pan the map and retry.</source>
        <translation>Öffne ein belegtes Fahrgebiet, um seine offiziellen Routen zu laden, oder verschiebe die Karte und versuche es erneut.</translation>
    </message>
    <message>
        <source>Searching official U.S. trail data…</source>
        <translation>Offizielle US-Trail-Daten werden durchsucht …</translation>
    </message>
    <message>
        <source>No sourced trails or riding areas match that search</source>
        <translation>Keine belegten Trails oder Fahrgebiete passen zu dieser Suche</translation>
    </message>
    <message>
        <source>UNKNOWN</source>
        <translation>UNBEKANNT</translation>
    </message>
    <message>
        <source>MAX WIDTH </source>
        <translation>MAX. BREITE </translation>
    </message>
    <message>
        <source>Independent mapped track</source>
        <translation>Unabhängige kartierte Strecke</translation>
    </message>
    <message>
        <source>Published vehicle classes: </source>
        <translation>Veröffentlichte Fahrzeugklassen: </translation>
    </message>
    <message>
        <source>None supplied</source>
        <translation>Keine Angaben</translation>
    </message>
    <message>
        <source>Source: %1
Verification: %2 • Access: %3
%4</source>
        <translation>Quelle: %1
Prüfung: %2 • Zugang: %3
%4</translation>
    </message>
    <message>
        <source>Source not supplied</source>
        <translation>Keine Quelle angegeben</translation>
    </message>
    <message>
        <source>UNVERIFIED</source>
        <translation>UNGEPRÜFT</translation>
    </message>
    <message>
        <source>TRAIL DETAIL</source>
        <translation>TRAIL-DETAILS</translation>
    </message>
    <message>
        <source>Mapped trail</source>
        <translation>Kartierter Trail</translation>
    </message>
    <message>
        <source>Access not assumed</source>
        <translation>Zugang nicht vorausgesetzt</translation>
    </message>
    <message>
        <source>Map geometry is informational. Confirm closures, ownership, posted signs, and vehicle rules with the land manager before riding.</source>
        <translation>Die Kartengeometrie dient nur zur Information. Kläre Sperrungen, Eigentum, Beschilderung und Fahrzeugregeln vor der Fahrt mit der Flächenverwaltung.</translation>
    </message>
    <message>
        <source>OPEN OFFICIAL SOURCE</source>
        <translation>OFFIZIELLE QUELLE ÖFFNEN</translation>
    </message>
    <message>
        <source>OPEN MAP DATA SOURCE</source>
        <translation>KARTENQUELLE ÖFFNEN</translation>
    </message>
    <message>
        <source>REMOVE SAVED</source>
        <translation>GESPEICHERTES ENTFERNEN</translation>
    </message>
    <message>
        <source>SAVE TRAIL</source>
        <translation>TRAIL SPEICHERN</translation>
    </message>
    <message>
        <source>START RIDE</source>
        <translation>FAHRT STARTEN</translation>
    </message>
    <message>
        <source>REPORT A TRAIL ISSUE</source>
        <translation>TRAIL-PROBLEM MELDEN</translation>
    </message>
    <message>
        <source>Trail metadata saved</source>
        <translation>Trail-Daten gespeichert</translation>
    </message>
    <message>
        <source>Removed from saved trails</source>
        <translation>Aus den gespeicherten Trails entfernt</translation>
    </message>
    <message>
        <source>RIDING AREA</source>
        <translation>FAHRGEBIET</translation>
    </message>
    <message>
        <source>FEE</source>
        <translation>GEBÜHR</translation>
    </message>
    <message>
        <source>NO FEE</source>
        <translation>KEINE GEBÜHR</translation>
    </message>
    <message>
        <source>SEASONAL</source>
        <translation>SAISONAL</translation>
    </message>
    <message>
        <source>YEAR ROUND</source>
        <translation>GANZJÄHRIG</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Zugang</translation>
    </message>
    <message>
        <source>Public access</source>
        <translation>Öffentlich zugänglich</translation>
    </message>
    <message>
        <source>Always confirm current rules before travel.</source>
        <translation>Prüfe vor der Anreise immer die aktuellen Regeln.</translation>
    </message>
    <message>
        <source>Riding</source>
        <translation>Fahren</translation>
    </message>
    <message>
        <source>Vehicles: </source>
        <translation>Fahrzeuge: </translation>
    </message>
    <message>
        <source>Check source</source>
        <translation>Quelle prüfen</translation>
    </message>
    <message>
        <source>
Features: </source>
        <translation>
Merkmale: </translation>
    </message>
    <message>
        <source>Not listed</source>
        <translation>Nicht angegeben</translation>
    </message>
    <message>
        <source>Location &amp; verification</source>
        <translation>Lage &amp; Prüfung</translation>
    </message>
    <message>
        <source>Arkansas</source>
        <translation>Arkansas</translation>
    </message>
    <message>
        <source>
Source: </source>
        <translation>
Quelle: </translation>
    </message>
    <message>
        <source>Official source</source>
        <translation>Offizielle Quelle</translation>
    </message>
    <message>
        <source>
Verified: </source>
        <translation>
Geprüft: </translation>
    </message>
    <message>
        <source>SOURCED RIDING AREA</source>
        <translation>BELEGTES FAHRGEBIET</translation>
    </message>
    <message>
        <source>Riding area</source>
        <translation>Fahrgebiet</translation>
    </message>
    <message>
        <source>SHOW HERE ON MAP</source>
        <translation>HIER AUF DER KARTE ZEIGEN</translation>
    </message>
    <message>
        <source>%1 of %2 used</source>
        <translation>%1 von %2 belegt</translation>
    </message>
    <message>
        <source>Zooms %1–%2</source>
        <translation>Zoom %1–%2</translation>
    </message>
    <message>
        <source>%1 on disk</source>
        <translation>%1 auf dem Speicher</translation>
    </message>
    <message>
        <source>updated %1</source>
        <translation>aktualisiert %1</translation>
    </message>
    <message numerus="yes">
        <source>%n trail(s)</source>
        <translation>
            <numerusform>%n Trail</numerusform>
            <numerusform>%n Trails</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n riding area(s)</source>
        <translation>
            <numerusform>%n Fahrgebiet</numerusform>
            <numerusform>%n Fahrgebiete</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n OFFICIAL</source>
        <translation>
            <numerusform>%n OFFIZIELL</numerusform>
            <numerusform>%n OFFIZIELL</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n AREA(S)</source>
        <translation>
            <numerusform>%n GEBIET</numerusform>
            <numerusform>%n GEBIETE</numerusform>
        </translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>AKTUALISIEREN</translation>
    </message>
    <message>
        <source>Offline — showing the trails and areas already loaded</source>
        <translation>Offline — es werden die bereits geladenen Trails und Gebiete gezeigt</translation>
    </message>
    <message>
        <source>Open to my machine today</source>
        <translation>Heute offen für meine Maschine</translation>
    </message>
    <message>
        <source>Open to my machine today: only trails its published rules allow</source>
        <translation>Heute offen für meine Maschine: nur Trails, die ihre veröffentlichten Regeln erlauben</translation>
    </message>
    <message>
        <source>Star a machine in the garage to see whether it fits.</source>
        <translation>Markiere in der Garage eine Maschine mit dem Stern, um zu sehen, ob sie passt.</translation>
    </message>
    <message>
        <source>The source&apos;s rules decide. Always confirm current rules before travel.</source>
        <translation>Es gelten die Regeln der Quelle. Prüfe vor der Fahrt immer die aktuellen Regeln.</translation>
    </message>
    <message>
        <source>Your machine</source>
        <translation>Deine Maschine</translation>
    </message>
</context>
<context>
    <name>WidgetKit</name>
    <message>
        <source>DATE TBD</source>
        <translation>DATUM OFFEN</translation>
    </message>
</context>
<context>
    <name>kelvaro::ApiClient</name>
    <message>
        <source>The network answered with something that is not the service (a sign-in page?)</source>
        <translation>Das Netzwerk hat mit etwas geantwortet, das nicht der Dienst ist (eine Anmeldeseite?)</translation>
    </message>
    <message>
        <source>Could not create account.</source>
        <translation>Das Konto konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>Account created, but automatic sign-in failed.</source>
        <translation>Konto erstellt, aber die automatische Anmeldung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Account created.</source>
        <translation>Konto erstellt.</translation>
    </message>
    <message>
        <source>refused (%1)</source>
        <translation>abgelehnt (%1)</translation>
    </message>
    <message>
        <source>Vehicle %1 could not be added</source>
        <translation>Fahrzeug %1 konnte nicht hinzugefügt werden</translation>
    </message>
    <message>
        <source>Ride %1 could not be sent</source>
        <translation>Fahrt %1 konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>Ride %1 could not be renamed</source>
        <translation>Fahrt %1 konnte nicht umbenannt werden</translation>
    </message>
    <message>
        <source>Ride %1 could not be deleted</source>
        <translation>Fahrt %1 konnte nicht gelöscht werden</translation>
    </message>
    <message>
        <source>Trail report could not be sent</source>
        <translation>Die Trail-Meldung konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>Trail could not be saved</source>
        <translation>Der Trail konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Trail could not be removed from your saved trails</source>
        <translation>Der Trail konnte nicht aus deinen gespeicherten Trails entfernt werden</translation>
    </message>
    <message>
        <source>Vehicle figures could not be sent</source>
        <translation>Die Fahrzeugwerte konnten nicht gesendet werden</translation>
    </message>
    <message>
        <source>the group</source>
        <translation>die Gruppe</translation>
    </message>
    <message>
        <source>Message to %1 could not be sent</source>
        <translation>Die Nachricht an %1 konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>Update for %1 could not be posted</source>
        <translation>Die Neuigkeit für %1 konnte nicht gepostet werden</translation>
    </message>
</context>
<context>
    <name>kelvaro::ElevationProfile</name>
    <message>
        <source>Elevation profile</source>
        <translation>Höhenprofil</translation>
    </message>
    <message>
        <source>No altitude recorded on this ride</source>
        <translation>Auf dieser Fahrt wurde keine Höhe aufgezeichnet</translation>
    </message>
    <message>
        <source>Altitude from %1 to %2 over %3</source>
        <translation>Höhe von %1 bis %2 auf %3</translation>
    </message>
    <message>
        <source>No altitude recorded</source>
        <translation>Keine Höhe aufgezeichnet</translation>
    </message>
    <message>
        <source>; GPS gap of %1 at %2</source>
        <translation>; GPS-Lücke von %1 bei %2</translation>
    </message>
</context>
<context>
    <name>kelvaro::MainScreen</name>
    <message>
        <source>Finish the ride before leaving this screen</source>
        <translation>Beende die Fahrt, bevor du diese Seite verlässt</translation>
    </message>
    <message>
        <source>ONLINE</source>
        <translation>ONLINE</translation>
    </message>
    <message>
        <source>OFFLINE</source>
        <translation>OFFLINE</translation>
    </message>
    <message numerus="yes">
        <source>Synced %n offline item(s)</source>
        <translation>
            <numerusform>%n Offline-Eintrag synchronisiert</numerusform>
            <numerusform>%n Offline-Einträge synchronisiert</numerusform>
        </translation>
    </message>
    <message>
        <source>HOME</source>
        <translation>START</translation>
    </message>
    <message>
        <source>MAP</source>
        <translation>KARTE</translation>
    </message>
    <message>
        <source>COMMUNITY</source>
        <translation>COMMUNITY</translation>
    </message>
    <message>
        <source>GARAGE</source>
        <translation>GARAGE</translation>
    </message>
    <message>
        <source>PROFILE</source>
        <translation>PROFIL</translation>
    </message>
    <message>
        <source>LEAVE KELVARO?</source>
        <translation>KELVARO VERLASSEN?</translation>
    </message>
    <message>
        <source>A ride is recording. Leaving closes the app and stops the recording; what is recorded so far stays on this phone.</source>
        <translation>Eine Fahrt wird aufgezeichnet. Beim Verlassen schließt die App und die Aufnahme endet; das bisher Aufgezeichnete bleibt auf diesem Telefon.</translation>
    </message>
    <message>
        <source>Your rides, marks and downloaded maps stay on this phone.</source>
        <translation>Deine Fahrten, Marken und heruntergeladenen Karten bleiben auf diesem Telefon.</translation>
    </message>
    <message>
        <source>LEAVE</source>
        <translation>VERLASSEN</translation>
    </message>
    <message>
        <source>STAY</source>
        <translation>BLEIBEN</translation>
    </message>
    <message numerus="yes">
        <source>%n TO SEND</source>
        <translation>
            <numerusform>%n ZU SENDEN</numerusform>
            <numerusform>%n ZU SENDEN</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>kelvaro::RouteOverlay</name>
    <message>
        <source>Marks</source>
        <translation>Marken</translation>
    </message>
    <message>
        <source>No marks</source>
        <translation>Keine Marken</translation>
    </message>
</context>
<context>
    <name>kelvaro::SyncLine</name>
    <message>
        <source>Sending offline items</source>
        <translation>Offline-Einträge werden gesendet</translation>
    </message>
    <message>
        <source>Ride %1</source>
        <translation>Fahrt %1</translation>
    </message>
    <message>
        <source>Trail Ride</source>
        <translation>Trail-Fahrt</translation>
    </message>
    <message>
        <source>Vehicle %1</source>
        <translation>Fahrzeug %1</translation>
    </message>
    <message>
        <source>Trail report</source>
        <translation>Trail-Meldung</translation>
    </message>
    <message>
        <source>Saved trail</source>
        <translation>Gespeicherter Trail</translation>
    </message>
    <message>
        <source>the group</source>
        <translation>die Gruppe</translation>
    </message>
    <message>
        <source>Message to %1</source>
        <translation>Nachricht an %1</translation>
    </message>
    <message>
        <source>Update for %1</source>
        <translation>Neuigkeit für %1</translation>
    </message>
    <message>
        <source>Offline item</source>
        <translation>Offline-Eintrag</translation>
    </message>
    <message numerus="yes">
        <source>Sending %n offline item(s)</source>
        <translation>
            <numerusform>%n Offline-Eintrag wird gesendet</numerusform>
            <numerusform>%n Offline-Einträge werden gesendet</numerusform>
        </translation>
    </message>
    <message>
        <source>Not sent: %1</source>
        <translation>Nicht gesendet: %1</translation>
    </message>
    <message numerus="yes">
        <source>(and %n more)</source>
        <translation>
            <numerusform>(und %n weiterer)</numerusform>
            <numerusform>(und %n weitere)</numerusform>
        </translation>
    </message>
</context>
</TS>
