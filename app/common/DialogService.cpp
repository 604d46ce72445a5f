/*
 * Builds the questions asked before saving, recovering or overwriting a document, each by putting
 * its name into a fixed sentence.
 */
#include "app/common/DialogService.h"

namespace corvelian {

QString saveChangesQuestion(const QString& documentName) {
    // The name is put in by a single replacement, so a "%1" within it stays as typed.
    return QStringLiteral("Do you want to save the changes made to the document \u201C%1\u201D?").arg(documentName);
}

QString recoveryQuestion(const QString& documentName) {
    return QStringLiteral("Corvelian quit unexpectedly. Recover the unsaved changes of '%1'?").arg(documentName);
}

QString changedFileQuestion(const QString& documentName) {
    return QStringLiteral("The file of the document \u201C%1\u201D has been changed by another program since it was "
                          "opened or saved. Do you want to save over it?")
        .arg(documentName);
}

}  // namespace corvelian
