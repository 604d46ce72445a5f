// import-quorset: imports a Quorset project file as the import menu does and
// writes it as a new project document. On failure it prints the alert's title
// and the error's text, writes nothing and exits with 1.

#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "Command.h"
#include "FileNameArgument.h"
#include "app/analysis/QuorsetImport.h"
#include "app/model/CorvelianDocument.h"
#include "app/common/AppAlert.h"
#include "app/common/PreferenceManager.h"

namespace {

constexpr const char* kUsage = "IN OUT.qnf";

int run(const tool::Command& self, const std::vector<std::string>& args) {
    if (args.size() != 2) return tool::usageError(self, "expected IN and OUT.qnf");
    const auto output = tool::fileNameArgument(args[1]);
    if (!output) return tool::usageError(self, tool::notUtf8Message(args[1]));
    if (tool::namesInputFile(args[1], args[0])) return tool::usageError(self, tool::namesInputMessage(args[1]));
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    std::unique_ptr<corvelian::Project> imported;
    try {
        imported = corvelian::importQuorsetProject(args[0], corvelian::PreferenceManager::shared());
    } catch (const std::exception& error) {
        const corvelian::AppAlert alert(corvelian::alertTitles::failedToImportQuorsetProject, error);
        std::cerr << alert.title.toStdString() << ": " << alert.message.value_or(QString()).toStdString() << "\n";
        return 1;
    }
    // The new document's project takes every stored field and keeps its own id.
    corvelian::CorvelianDocument document(corvelian::PreferenceManager::shared());
    document.project().copy(*imported, /*keepingID*/ true);
    document.save(*output);
    return 0;
}

}  // namespace

static tool::Registration importQuorsetReg{
    tool::Command{"import-quorset", kUsage, "imports a Quorset project file into a new project document",
                  [](const std::vector<std::string>& args) {
                      static const tool::Command self{"import-quorset", kUsage, "", {}};
                      return run(self, args);
                  }}};
