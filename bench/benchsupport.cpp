#include "benchsupport.h"

#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TBenchOptions ParseBenchOptions(int argc, char** argv, TBenchOptions defaults,
                                const std::vector<std::string>& extra, const std::string& usage) {
    TBenchOptions options = std::move(defaults);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool known = arg == "--megabytes" || arg == "--repeats" || arg == "--dir" ||
                           std::find(extra.begin(), extra.end(), arg.substr(2)) != extra.end();
        if (!known || arg.rfind("--", 0) != 0 || i + 1 >= argc) Fail("usage: " + usage);
        const std::string value = argv[++i];
        if (arg == "--megabytes")
            options.megabytes = static_cast<std::uint32_t>(std::atoi(value.c_str()));
        else if (arg == "--repeats")
            options.repeats = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--dir")
            options.base = value;
        else
            options.values[arg.substr(2)] = value;
    }
    if (options.megabytes == 0 || options.megabytes > 2000) Fail("--megabytes must be 1 to 2000");
    return options;
}

std::filesystem::path MakeBenchDirectory(const std::filesystem::path& base,
                                         const std::string& prefix) {
    std::string name = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) Fail("cannot create a directory in " + base.string());
    return name;
}

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
