// Derives destination names and matches wildcards for any text. Input: the
// destination pattern, a zero byte, the source path. Besides crashes and
// hangs (a matcher that backtracks without bound), it checks that a pattern
// without wildcards names the same file whatever the source is.
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/destname.h"
#include "fuzzsupport.h"
#include "platform/dirsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const std::size_t split = text.find('\0');
    const std::string pattern(text.substr(0, split));
    const std::string source(split == std::string_view::npos ? std::string_view()
                                                             : text.substr(split + 1));

    const std::string destination = DestinationPath(pattern, source);
    if (pattern.find_first_of("*?") == std::string::npos)
        FUZZ_CHECK(destination == DestinationPath(pattern, std::string()));

    std::string substituted = SplitPath(pattern).name;
    SubstituteWildcards(substituted, SplitPath(source).name);
    (void)MergePath(SplitPath(destination));

    (void)WildcardMatch(pattern, source);
    (void)WildcardMatch(source, pattern);
    return 0;
}
