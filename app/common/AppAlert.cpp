/*
 * Builds alerts, each with a new random id, from a given text or from a caught exception.
 */
#include "app/common/AppAlert.h"

#include "app/common/AppError.h"

namespace corvelian {

namespace {

QString messageOf(const std::exception& error) {
    // The run-time cast finds the user text behind the plain exception reference; other errors
    // have their what() read as UTF-8.
    if (const auto* described = dynamic_cast<const DescribedError*>(&error)) return described->description();
    return QString::fromUtf8(error.what());
}

}  // namespace

AppAlert::AppAlert(const QString& title, const std::exception& error)
    : id(QUuid::createUuid()), title(title), message(messageOf(error)) {}

AppAlert::AppAlert(const QString& title, std::optional<QString> message)
    : id(QUuid::createUuid()), title(title), message(std::move(message)) {}

}  // namespace corvelian
