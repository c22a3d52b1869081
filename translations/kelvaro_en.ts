<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CommunityScreens</name>
    <message numerus="yes">
        <source>%n MEMBER(S)</source>
        <translation>
            <numerusform>%n MEMBER</numerusform>
            <numerusform>%n MEMBERS</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>EventScreens</name>
    <message numerus="yes">
        <source>%n response(s)</source>
        <translation>
            <numerusform>%n response</numerusform>
            <numerusform>%n responses</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FailureText</name>
    <message numerus="yes">
        <source>No answer within %n s</source>
        <translation>
            <numerusform>No answer within %n s</numerusform>
            <numerusform>No answer within %n s</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ProfileScreens</name>
    <message numerus="yes">
        <source>%n notification(s) could not be marked read</source>
        <translation>
            <numerusform>%n notification could not be marked read</numerusform>
            <numerusform>%n notifications could not be marked read</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RideDetailScreens</name>
    <message numerus="yes">
        <source>%1 • %2 • %n mark(s)</source>
        <translation>
            <numerusform>%1 • %2 • %n mark</numerusform>
            <numerusform>%1 • %2 • %n marks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RideScreens</name>
    <message numerus="yes">
        <source>%n jump(s)</source>
        <translation>
            <numerusform>%n jump</numerusform>
            <numerusform>%n jumps</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n fix(es) dropped</source>
        <translation>
            <numerusform>%n fix dropped</numerusform>
            <numerusform>%n fixes dropped</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n GPS gap(s)</source>
        <translation>
            <numerusform>%n GPS gap</numerusform>
            <numerusform>%n GPS gaps</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n mark(s)</source>
        <translation>
            <numerusform>%n mark</numerusform>
            <numerusform>%n marks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SavedContent</name>
    <message numerus="yes">
        <source>%n min ago</source>
        <translation>
            <numerusform>%n min ago</numerusform>
            <numerusform>%n min ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n h ago</source>
        <translation>
            <numerusform>%n h ago</numerusform>
            <numerusform>%n h ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n d ago</source>
        <translation>
            <numerusform>%n day ago</numerusform>
            <numerusform>%n days ago</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SavedTrailScreens</name>
    <message numerus="yes">
        <source>%1: %2; nothing imported. Import the %n point(s) read before it?</source>
        <translation>
            <numerusform>%1: %2; nothing imported. Import the %n point read before it?</numerusform>
            <numerusform>%1: %2; nothing imported. Import the %n points read before it?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TrailScreens</name>
    <message numerus="yes">
        <source>%n trail(s)</source>
        <translation>
            <numerusform>%n trail</numerusform>
            <numerusform>%n trails</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n riding area(s)</source>
        <translation>
            <numerusform>%n riding area</numerusform>
            <numerusform>%n riding areas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n OFFICIAL</source>
        <translation>
            <numerusform>%n OFFICIAL</numerusform>
            <numerusform>%n OFFICIAL</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n AREA(S)</source>
        <translation>
            <numerusform>%n AREA</numerusform>
            <numerusform>%n AREAS</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>kelvaro::MainScreen</name>
    <message numerus="yes">
        <source>Synced %n offline item(s)</source>
        <translation>
            <numerusform>Synced %n offline item</numerusform>
            <numerusform>Synced %n offline items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n TO SEND</source>
        <translation>
            <numerusform>%n TO SEND</numerusform>
            <numerusform>%n TO SEND</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>kelvaro::SyncLine</name>
    <message numerus="yes">
        <source>Sending %n offline item(s)</source>
        <translation>
            <numerusform>Sending %n offline item</numerusform>
            <numerusform>Sending %n offline items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>(and %n more)</source>
        <translation>
            <numerusform>(and %n more)</numerusform>
            <numerusform>(and %n more)</numerusform>
        </translation>
    </message>
</context>
</TS>
