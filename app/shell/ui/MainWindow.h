#pragma once

#include <QMainWindow>

namespace corvelian {

// The document window. For now an empty window titled "Corvelian".
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace corvelian
