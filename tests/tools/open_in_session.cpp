// open_in_session FILE.qnf
//
// A helper of the Python checks of hostile documents: opens the document as the
// application does (the document controller reads it, its session appears and
// unpacks every simulation at once) with no window, waits for the set-up, and
// prints the alert the application would show. Exits with 0 when the document
// opened without an alert, 3 when it opened with one (simulations that could
// not be read), 1 when it did not open. The checks measure its time and memory.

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
    if (argc != 2) {
        std::cerr << "usage: open_in_session FILE.qnf\n";
        return 2;
    }
    corvelian::PreferenceManager preferences(std::make_shared<corvelian::MemoryPreferenceStore>());
    testsupport::FakeDialogs dialogs;
    NoWindows windows;
    corvelian::CorvelianAppModel appModel(preferences);
    corvelian::DocumentController controller(appModel, dialogs, windows);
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
    if (!appModel.alert()) return 0;
    print(*appModel.alert());
    return 3;
}
