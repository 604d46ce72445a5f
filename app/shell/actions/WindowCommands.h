#pragma once

#include "app/shell/actions/MenuCommand.h"

#include <QPointer>

class QWidget;

namespace corvelian {

class TabContainer;

// The Window menu's commands, on the window whose menu bar they stand in.

// "Minimize".
class MinimizeCommand final : public MenuCommand {
    Q_OBJECT
public:
    MinimizeCommand(CommandHost& shell, QWidget* window, QObject* parent);

protected:
    void act() override;

private:
    QWidget* window_;
};

// A command on the tab container whose menu bar it stands in (none for
// another window: then it cannot act).
class TabContainerCommand : public MenuCommand {
    Q_OBJECT
public:
    TabContainerCommand(CommandHost& shell, const QString& text, TabContainer* container, QObject* parent);
    QString whyNot() const override;

protected:
    TabContainer& container() const { return *container_; }

private:
    QPointer<TabContainer> container_;
};

// "Show Previous Tab".
class PreviousTabCommand final : public TabContainerCommand {
    Q_OBJECT
public:
    PreviousTabCommand(CommandHost& shell, TabContainer* container, QObject* parent);
    QString whyNot() const override;

protected:
    void act() override;
};

// "Show Next Tab".
class NextTabCommand final : public TabContainerCommand {
    Q_OBJECT
public:
    NextTabCommand(CommandHost& shell, TabContainer* container, QObject* parent);
    QString whyNot() const override;

protected:
    void act() override;
};

// "Move Tab to New Window": the current tab, when there are others.
class MoveTabToNewWindowCommand final : public TabContainerCommand {
    Q_OBJECT
public:
    MoveTabToNewWindowCommand(CommandHost& shell, TabContainer* container, QObject* parent);
    QString whyNot() const override;

protected:
    void act() override;
};

// "Merge All Windows": every other container's tabs join this one.
class MergeAllWindowsCommand final : public TabContainerCommand {
    Q_OBJECT
public:
    MergeAllWindowsCommand(CommandHost& shell, TabContainer* container, QObject* parent);
    QString whyNot() const override;

protected:
    void act() override;
};

}  // namespace corvelian
