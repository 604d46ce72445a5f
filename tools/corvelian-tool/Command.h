#pragma once

#include <functional>
#include <string>
#include <vector>

// Subcommands of corvelian-tool. Each lives in its own source file and
// registers itself with a static Registration.
namespace tool {

struct Command {
    std::string name;
    std::string usage;    // arguments, e.g. "FILE [--unarchive]"
    std::string summary;  // one line for --help
    std::function<int(const std::vector<std::string>& args)> run;  // args after the name
};

class Registry {
public:
    static Registry& instance();
    void add(Command command);
    const Command* find(const std::string& name) const;
    const std::vector<Command>& commands() const { return commands_; }

private:
    std::vector<Command> commands_;
};

struct Registration {
    explicit Registration(Command command) { Registry::instance().add(std::move(command)); }
};

// Usage error: prints the command's usage to standard error, returns 2.
int usageError(const Command& command, const std::string& message);

}  // namespace tool
