// A process of the recovery tests: `recovery_peer ROOT FILE NAME [ORIGINAL]`
// opens the recovery store under ROOT, writes FILE's bytes as the recovery
// file of a new document named NAME (of ORIGINAL), prints "written ID" and
// runs until it is killed, or until its standard input ends, when it removes
// the file (the document was saved) and quits.
#include "app/documents/RecoveryStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: recovery_peer ROOT FILE NAME [ORIGINAL]\n");
        return 2;
    }
    QFile file(arguments.at(2));
    if (!file.open(QIODevice::ReadOnly)) return 2;
    const QByteArray bytes = file.readAll();
    corvelian::RecoveryStore store(arguments.at(1));
    if (!store.open()) return 1;
    const QUuid document = QUuid::createUuid();
    const corvelian::RecoveryInfo info{arguments.at(3), arguments.value(4)};
    store.write(document, store.ticket(document), info,
                {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
    std::printf("written %s\n", document.toString(QUuid::WithoutBraces).toLatin1().constData());
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;
        store.remove(document);
        app.quit();
    });
    return app.exec();
}
