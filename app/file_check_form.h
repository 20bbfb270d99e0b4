#pragma once
// The main window's check of ruled program files over a chosen part of the
// rule table (the load knows each file's first rule already).
#include "monitor/rule_record.h"

#include <span>
#include <string>

class TForm1;

// TForm1::CheckRuleCRC among `rules` only: the first of them whose file is
// fileName is checked.
void checkRuleFileAmong(TForm1& form, const std::string& fileName, std::span<proc> rules);
