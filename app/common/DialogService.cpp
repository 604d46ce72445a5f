#include "app/common/DialogService.h"

namespace corvelian {

QString saveChangesQuestion(const QString& documentName) {
    return QStringLiteral("Do you want to save the changes made to the document \u201C%1\u201D?").arg(documentName);
}

}  // namespace corvelian
