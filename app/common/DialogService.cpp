#include "app/common/DialogService.h"

namespace corvelian {

QString saveChangesQuestion(const QString& documentName) {
    return QStringLiteral("Do you want to save the changes made to the document \u201C%1\u201D?").arg(documentName);
}

QString recoveryQuestion(const QString& documentName) {
    return QStringLiteral("Corvelian quit unexpectedly. Recover the unsaved changes of '%1'?").arg(documentName);
}

}  // namespace corvelian
