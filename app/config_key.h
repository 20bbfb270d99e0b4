#pragma once
// The key text of the configuration cipher: the environment variable
// VELMARIS_CONFIG_KEY when it is set and not empty, else the built-in text.
// A record stored under one key text cannot be read under another.
#include <string>

extern const char* const kDefaultConfigKeyText;

std::string configKeyText();
