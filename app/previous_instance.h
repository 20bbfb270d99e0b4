#pragma once
// The single-instance guard: the first instance holds the named mutex
// "Velmaris 6.0" for as long as its process lives.
#include "platform/named_mutex.h"

#include <memory>
#include <string_view>

inline constexpr std::string_view InstanceMutexName = "Velmaris 6.0";

class TPreviousInstance {
public:
    // Creates or opens the mutex and sets AlreadyRunning.
    void Check();

    std::unique_ptr<platform::NamedMutex> MutexHandle;
    bool AlreadyRunning = false;
};

// Created by the start-up, never freed: the mutex goes with the process.
extern TPreviousInstance* PreviousInstance;
