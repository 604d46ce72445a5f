#include "app/shell/ui/MainWindow.h"
#include "corvelian/Version.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvelian"));
    QApplication::setOrganizationDomain(QStringLiteral("corvelian.org"));
    QApplication::setApplicationVersion(QString::fromLatin1(corvelian::kShortVersion));

    corvelian::MainWindow window;
    window.show();
    return app.exec();
}
