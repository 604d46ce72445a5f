#pragma once

#include <QCoreApplication>

#include <cstdlib>
#include <memory>

namespace tool {

// The Qt application a drawing command needs, of type App (QGuiApplication,
// QApplication), on the offscreen platform unless QT_QPA_PLATFORM names
// another; none when the process has an application already.
template <class App>
std::unique_ptr<App> makeDrawingApplication() {
    if (QCoreApplication::instance() != nullptr) return nullptr;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "corvelian-tool";
    static char* argv[] = {name, nullptr};
    return std::make_unique<App>(argc, argv);
}

}  // namespace tool
