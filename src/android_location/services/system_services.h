#pragma once
// The operating-system services the device bridge falls back on without the native plugin.

#include <QString>

namespace kelvaro {

class SystemServices {
public:
    virtual ~SystemServices() = default;
    virtual void set_clipboard_text(const QString& text) = 0;
    // `uri` is already percent-encoded; it is handed to the system's default handler as is.
    virtual void open_uri(const QString& uri) = 0;
};

// QGuiApplication's clipboard and QDesktopServices.
class QtSystemServices final : public SystemServices {
public:
    void set_clipboard_text(const QString& text) override;
    void open_uri(const QString& uri) override;
};

SystemServices& qt_system_services();

}  // namespace kelvaro
