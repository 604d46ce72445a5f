// open_in_session FILE.qnf [--save-as OUT.qnf [--repack]]
//
// A helper of the Python checks of hostile documents: opens the document as the
// application does (the document controller reads it, its session appears and
// unpacks every simulation at once) with no window, waits for the set-up, and
// prints the alert the application would show. Exits with 0 when the document
// opened without an alert, 3 when it opened with one (simulations that could
// not be read), 1 when it did not open. The checks measure its time and memory.
// With --save-as it then saves the document as OUT.qnf (exit 4 when that
// fails); --repack turns "keepCompressedData" off, so every simulation is
// packed anew from its ions rather than written with the bytes it came with.

#include <QCoreApplication>
#include <QTest>
#include <iostream>
#include <memory>

#include "app/common/PreferenceManager.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "support/FakeDialogs.h"

namespace {

class NoWindows final : public corvelian::DocumentController::WindowHost {
public:
    void openWindow(corvelian::DocumentSession&) override {}
    void showWindow(corvelian::DocumentSession&) override {}
    void closeWindow(corvelian::DocumentSession&) override {}
    QWidget* windowOf(corvelian::DocumentSession&) override { return nullptr; }
};

void print(const corvelian::AppAlert& alert) {
    std::cout << alert.title.toStdString() << "\n" << alert.message.value_or(QString()).toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool saves = arguments.size() >= 4 && arguments.at(2) == "--save-as";
    const bool repacks = saves && arguments.size() == 5 && arguments.at(4) == "--repack";
    if (arguments.size() != 2 && !(saves && (arguments.size() == 4 || repacks))) {
        std::cerr << "usage: open_in_session FILE.qnf [--save-as OUT.qnf [--repack]]\n";
        return 2;
    }
    corvelian::PreferenceManager preferences(std::make_shared<corvelian::MemoryPreferenceStore>());
    if (repacks) preferences.setKeepCompressedData(false);
    testsupport::FakeDialogs dialogs;
    NoWindows windows;
    corvelian::CorvelianAppModel appModel(preferences);
    corvelian::DocumentController controller(appModel, preferences, dialogs, windows);
    corvelian::DocumentSession* session = controller.open(QString::fromLocal8Bit(argv[1]));
    if (!session) {
        if (appModel.alert()) print(*appModel.alert());
        return 1;
    }
    if (!QTest::qWaitFor([&] { return session->setUpFinished().isFinished(); }, 600000)) {
        std::cerr << "the set-up did not finish\n";
        return 2;
    }
    QCoreApplication::processEvents();
    if (saves && !appModel.alert()) {
        QFuture<void> saved = session->save(arguments.at(3));
        if (!QTest::qWaitFor([&] { return saved.isFinished(); }, 600000)) {
            std::cerr << "the save did not finish\n";
            return 2;
        }
        try {
            saved.waitForFinished();
        } catch (const std::exception& error) {
            std::cerr << "the save failed: " << error.what() << "\n";
            return 4;
        }
    }
    if (!appModel.alert()) return 0;
    print(*appModel.alert());
    return 3;
}
