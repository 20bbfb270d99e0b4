/*
 * Gives the configuration key text, a non-empty environment value before the built-in text.
 */
#include "app/config_key.h"

#include <cstdlib>

const char* const kDefaultConfigKeyText = "Velmaris 6.0 Pro - local configuration";

std::string configKeyText() {
    const char* env = std::getenv("VELMARIS_CONFIG_KEY");
    if (env && *env)
        return env;
    return kDefaultConfigKeyText;
}
