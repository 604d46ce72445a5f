/*
 * Keeps the table of subcommands and dispatches the command line to one of them. Commands register
 * themselves during static initialisation; main then looks up the first argument by exact name and
 * passes the rest to its callback. Exit status 2 means wrong usage, 1 an exception, and otherwise
 * the callback's own result is returned.
 */
#include "Command.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

namespace tool {

Registry& Registry::instance() {
    // Constructed at the first call, so registrations in other source files can use it whatever
    // order their statics are initialised in.
    static Registry registry;
    return registry;
}

void Registry::add(Command command) {
    commands_.push_back(std::move(command));
    // Sorting at each insertion keeps the help in name order. It also moves elements, so a pointer
    // from find is valid only until the next add.
    std::sort(commands_.begin(), commands_.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
}

const Command* Registry::find(const std::string& name) const {
    for (const auto& command : commands_) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

int usageError(const Command& command, const std::string& message) {
    std::cerr << "corvelian-tool " << command.name << ": " << message << "\n"
              << "usage: corvelian-tool " << command.name << " " << command.usage << "\n";
    return 2;
}

}  // namespace tool

namespace {

void printHelp(std::ostream& out) {
    out << "usage: corvelian-tool <command> [arguments]\n\n"
           "The headless pipeline of Corvelian, for tests, benchmarks and format checks.\n\n"
           "commands:\n";
    for (const auto& command : tool::Registry::instance().commands()) {
        out << "  " << command.name << " " << command.usage << "\n      " << command.summary << "\n";
    }
    if (tool::Registry::instance().commands().empty()) out << "  (none yet)\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printHelp(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printHelp(std::cout);
        return 0;
    }
    const tool::Command* command = tool::Registry::instance().find(name);
    if (command == nullptr) {
        std::cerr << "corvelian-tool: unknown command '" << name << "'\n";
        printHelp(std::cerr);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
        return command->run(args);
    } catch (const std::exception& e) {
        std::cerr << "corvelian-tool " << name << ": " << e.what() << "\n";
        return 1;
    }
}
