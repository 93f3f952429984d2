/*
 * Turns a YAML scalar into a path with its tilde expanded, converting the YAML library's
 * exceptions into an error string.
 */
#include "terminal/model/lookup_values/home_expanded_path.h"

#include "path/home.h"

namespace kivo::terminal::model::lookup_values {

std::expected<std::filesystem::path, std::string> read_home_expanded_path(const YAML::Node& value) {
    try {
        std::string text;
        if (value.IsScalar() && value.Tag() == "tag:yaml.org,2002:binary") {
            // A binary scalar holds base64, so it is decoded to raw bytes first; read as a string
            // it would give the encoded text.
            const YAML::Binary bytes = value.as<YAML::Binary>();
            text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        } else {
            text = value.as<std::string>();
        }
        return std::filesystem::path(kivo::path::expand_tilde(std::move(text)));
    } catch (const YAML::Exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace kivo::terminal::model::lookup_values
