// mime_type_of FILE...
//
// A helper of the install check: prints the MIME type Qt's database gives
// each file name (by name only, so the files need not exist), one a line.

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QMimeDatabase database;
    const QStringList names = QCoreApplication::arguments().mid(1);
    for (const QString& name : names)
        out << database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name() << '\n';
    return 0;
}
