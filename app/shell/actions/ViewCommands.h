#pragma once

#include "app/common/Category.h"
#include "app/shell/actions/MenuCommand.h"

namespace corvelian {

// An item of View › "Categories": every document window shows the category
// (no undo step).
class ShowCategoryCommand final : public MenuCommand {
    Q_OBJECT
public:
    ShowCategoryCommand(CommandHost& shell, Category category, QObject* parent);

protected:
    void act() override;

private:
    Category category_;
};

}  // namespace corvelian
