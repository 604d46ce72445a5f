/*
 * Gives the document window its title and a starting size of 1100 by 750.
 */
#include "app/shell/ui/MainWindow.h"

namespace corvelian {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Corvelian"));
    resize(1100, 750);
}

}  // namespace corvelian
