/*
 * Builds candidate names in order and lets the caller's callback decide on each; a whole file name
 * is first split into stem and extension, then goes through the same loop.
 */
#include "tools/cli/platform/free_names.h"

namespace cli::platform {

std::optional<std::string> FirstFreeName(const std::string& stem, const std::string& extension,
                                         const std::function<Offer(const std::string& name)>& take, unsigned tries) {
    // With tries at the unsigned maximum, n <= tries always holds, so the wrap of n to 0 ends the
    // loop.
    for (unsigned n = 1; n <= tries && n != 0; ++n) {
        const std::string name = n == 1 ? stem + extension : stem + "-" + std::to_string(n) + extension;
        switch (take(name)) {
        case Offer::Accepted: return name;
        case Offer::Failed: return std::nullopt;
        case Offer::Taken: break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> FirstFreeNameLike(const std::string& name,
                                             const std::function<Offer(const std::string& name)>& take,
                                             unsigned tries) {
    const size_t dot = name.rfind('.');
    // ".profile" stays whole and continues as ".profile-2"; "a.tar.gz" splits at its last dot,
    // giving "a.tar-2.gz".
    const bool hasExtension = dot != std::string::npos && dot != 0;
    return FirstFreeName(hasExtension ? name.substr(0, dot) : name, hasExtension ? name.substr(dot) : std::string(),
                         take, tries);
}

}  // namespace cli::platform
