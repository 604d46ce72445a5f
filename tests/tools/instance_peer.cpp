// A process of the single-instance tests: `instance_peer SOCKET [PATH...]`
// starts the hand-over on the socket with the paths and prints its role
// ("primary", "handed-over", "alone"); with "-" for SOCKET it takes the
// application's own socket, that of the preferences file in XDG_CONFIG_HOME.
// The primary then prints one line per hand-over it receives ("open" and the
// paths as a JSON array) and runs until it is killed.
#include "app/common/PreferenceStore.h"
#include "app/common/SingleInstance.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: instance_peer SOCKET [PATH...]\n");
        return 2;
    }
    const QString socket = arguments.at(1) == QStringLiteral("-")
                               ? corvelian::SingleInstance::serverNameFor(corvelian::SettingsPreferenceStore().fileName())
                               : arguments.at(1);
    corvelian::SingleInstance instance(socket);
    QObject::connect(&instance, &corvelian::SingleInstance::openRequested, [](const QStringList& paths) {
        const QByteArray json = QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
        std::printf("open %s\n", json.constData());
        std::fflush(stdout);
    });
    switch (instance.start(arguments.mid(2))) {
        case corvelian::SingleInstance::Role::primary:
            std::printf("primary\n");
            std::fflush(stdout);
            return app.exec();
        case corvelian::SingleInstance::Role::handedOver:
            std::printf("handed-over\n");
            return 0;
        default:
            std::printf("alone\n");
            return 3;
    }
}
