package android;

public final class R {
    public static final class drawable {
        public static final int ic_menu_mylocation = 0x01080034;
        public static final int stat_notify_sync = 0x01080084;
        public static final int stat_sys_warning = 0x01080027;
    }
}
