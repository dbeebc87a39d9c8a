#include "tools/cli/platform/free_names.h"

namespace cli::platform {

std::optional<std::string> FirstFreeName(const std::string& stem, const std::string& extension,
                                         const std::function<Offer(const std::string& name)>& take, unsigned tries) {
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

}  // namespace cli::platform
