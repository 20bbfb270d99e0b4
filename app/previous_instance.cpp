#include "app/previous_instance.h"

TPreviousInstance* PreviousInstance = nullptr;

void TPreviousInstance::Check() {
    auto result = platform::NamedMutex::CreateResult::Failed;
    MutexHandle = platform::NamedMutex::create(InstanceMutexName, &result);
    // A lock file that exists but cannot be opened counts as held by another
    // instance; a mutex that cannot be made at all lets this one run.
    AlreadyRunning = result == platform::NamedMutex::CreateResult::AlreadyExists ||
                     (result == platform::NamedMutex::CreateResult::Failed &&
                      platform::NamedMutex::exists(InstanceMutexName));
    if (AlreadyRunning)
        MutexHandle.reset();
}
