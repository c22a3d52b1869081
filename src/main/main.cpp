// The composition root: builds the app's window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvaro"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kelvaro"));
    // Phone-shaped on a desktop, still resizable.
    window.resize(412, 915);
    window.show();
    return app.exec();
}
