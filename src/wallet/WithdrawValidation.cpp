/*
 * Init requests the game settings, and their arrival builds the validators into a map keyed by
 * lower-case name and runs each live one once for the log. Validate later walks the configured
 * keys in order and stops at the first that is unknown or fails. It runs the checks afresh, since
 * the first pass keeps no results. Registered and configured keys both go through Lower, so letter
 * case in the settings does not matter.
 */
#include "wallet/WithdrawValidation.h"

#include <algorithm>
#include <cctype>

#include "framework/TorvanCommon.h"
#include "platform/Emulator.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"

namespace Torvan::Wallet {

namespace {

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The validator classes built into the game.
const bool g_emulatorChecker = WithdrawValidatorRegistry::Register<EmulatorChecker>("EmulatorChecker");

}  // namespace

std::vector<WithdrawValidatorRegistry::Entry>& WithdrawValidatorRegistry::Classes() {
    // A local static is built on first use, so a Register call that runs during static
    // initialization finds a constructed list.
    static std::vector<Entry> classes;
    return classes;
}

bool EmulatorChecker::Check(std::string& error) {
    std::string what;
    bool emulated = false;
    // This tests whether a verdict is forced, not what it says: a forced false also skips the
    // detector. `what` then stays empty, so a forced failure logs no reason.
    if (auto forced = Platform::ForcedEmulatorVerdict()) {
        emulated = *forced;
    } else {
        emulated = Platform::GetEmulatorDetector().IsEmulated(what);
    }
    if (!emulated) return true;
    if (!what.empty()) Runtime::LogInfo("Emulator check: " + what);
    error = Error;
    return false;
}

void WithdrawValidation::Init(Runtime::Scene& scene, std::weak_ptr<const int> life) {
    if (_initialized) return;
    // Records that the settings were requested, not that they arrived. Later calls return above,
    // even with another scene.
    _initialized = true;
    _scene = &scene;
    (void)g_emulatorChecker;
    // The callback captures `this`, so `life` must expire no later than this object is destroyed.
    TorvanCommon::GetGameSettings<WithdrawValidationWrapper>(Runtime::Guard(
        std::move(life), [this](const WithdrawValidationWrapper& settings) { OnSettings(settings); }));
}

std::map<std::string, IWithdrawValidator*> WithdrawValidation::Validators() const {
    std::map<std::string, IWithdrawValidator*> out;
    for (const auto& [key, slot] : _validators) out.emplace(key, slot.Get());
    return out;
}

bool WithdrawValidation::Register(IWithdrawValidator* validator, std::weak_ptr<const int> life, bool owned) {
    std::string key = Lower(validator->ValidatorKey());
    // The first validator to take a key keeps it: "Emulator" and "EMULATOR" both become
    // "emulator", and the second is refused.
    if (_validators.count(key)) return false;
    // `owned` makes Slot::Get ignore `life`. A directly constructed validator has an empty token,
    // which counts as expired and would otherwise hide it.
    _validators.emplace(key, Slot{validator, std::move(life), owned});
    return true;
}

void WithdrawValidation::OnSettings(const WithdrawValidationWrapper& settings) {
    // Stored before the early return, so Validate also sees settings that are inactive or lack a
    // key list.
    _validation = settings.localWithdrawValidation;
    if (!_validation || !_validation->validationKeys || !_validation->active) return;
    // Validators are created once; settings that arrive again only change what is asked of them.
    if (_validators.empty() && _owned.empty()) {
        // The scene's own validators first.
        if (_scene) {
            for (auto* component : _scene->FindObjectsOfType<Runtime::Component>(true)) {
                // The interface is not derived from Component, so this cross-cast picks out the
                // components that implement both.
                if (auto* validator = dynamic_cast<IWithdrawValidator*>(component))
                    Register(validator, component->LifeToken(), false);
            }
        }
        // Then one of every class the game is built with.
        for (const auto& entry : WithdrawValidatorRegistry::Classes()) {
            IWithdrawValidator* made = nullptr;
            std::weak_ptr<const int> life;
            std::unique_ptr<IWithdrawValidator> owned;
            if (entry.construct) {
                owned = entry.construct();
                made = owned.get();
            } else if (entry.addComponent && _scene) {
                if (!_validatorHolder) {
                    Runtime::GameObject* holder = _scene->CreateObject("Validators");
                    holder->KeepAlive();
                    _validatorHolder = holder;
                }
                made = entry.addComponent(*_validatorHolder.Get());
                // The slot needs this token: without it Get would return null for a validator the
                // holder owns.
                if (auto* component = dynamic_cast<Runtime::Component*>(made)) life = component->LifeToken();
            }
            if (!made) continue;
            // On a refused key, `owned` still holds a directly constructed validator and frees it
            // when the iteration ends.
            if (!Register(made, life, owned != nullptr)) {
                Runtime::LogInfo(made->ValidatorKey() + " was already instantiated");
                continue;
            }
            // Moving the unique_ptr leaves the object in place, so the raw pointer in the slot
            // stays valid, even when the vector grows.
            if (owned) _owned.push_back(std::move(owned));
        }
    }

    const auto& keys = *_validation->validationKeys;
    std::string list;
    for (const auto& key : keys) list += "\n" + key.value_or("");
    Runtime::LogInfo("Validation initialized correctly, " + std::to_string(keys.size()) +
                     " keys found:" + list);

    std::string unused;
    int unusedCount = 0;
    for (const auto& entry : _validators) {
        const std::string& key = entry.first;
        bool named = std::any_of(keys.begin(), keys.end(), [&](const std::optional<std::string>& k) {
            return Lower(k.value_or("")) == key;
        });
        if (named) continue;
        // The leading comma continues the log sentence: one unnamed validator among one gives "1
        // out of 1 validators are unused, emulator".
        unused += ", " + key;
        ++unusedCount;
    }
    Runtime::LogInfo(std::to_string(unusedCount) + " out of " + std::to_string(_validators.size()) +
                     " validators are unused" + unused);

    std::string passed, failed;
    int passedCount = 0, failedCount = 0;
    for (const auto& [key, slot] : _validators) {
        IWithdrawValidator* validator = slot.Get();
        // A destroyed scene validator counts as neither passed nor failed, so the two counts can
        // add up to less than the map's size.
        if (!validator) continue;
        std::string error;
        if (validator->Check(error)) {
            passed += key + ",\n";
            ++passedCount;
        } else {
            failed += key + ",\n";
            ++failedCount;
        }
    }
    Runtime::LogInfo("Local withdraw validation - First pass:\n" + std::to_string(passedCount) + " passed | " +
                     std::to_string(failedCount) + " failed\n\nPassed:\n" + passed + "\nFailed:\n" + failed);
}

bool WithdrawValidation::Validate(std::string& error) {
    // Preset so that the early refusals below carry a text.
    error = InternalError;
    if (!_initialized) {
        Runtime::LogInfo("Local Validation not initialized yet");
        return false;
    }
    if (!_validation) {
        Runtime::LogInfo("No validation module defined, passing true as default result");
        return true;
    }
    if (!_validation->active) {
        Runtime::LogInfo("Validation is inactive, passing true as default result");
        return true;
    }
    // A missing list refuses, while a present but empty one passes. This test must also come
    // before the list is dereferenced.
    if (!_validation->validationKeys) {
        Runtime::LogInfo("Validation is missing key list, passing false as default result");
        return false;
    }
    if (_validation->validationKeys->empty()) {
        Runtime::LogInfo("Validation Keys is empty, passing true as default result");
        return true;
    }
    for (const auto& configured : *_validation->validationKeys) {
        const std::string key = Lower(configured.value_or(""));
        auto found = _validators.find(key);
        // A scene validator destroyed since registration gives null here and is treated like an
        // unknown key. With keys "emulator" and "foo" and only the first registered, a passing
        // emulator check is followed by a refusal at "foo".
        IWithdrawValidator* validator = found == _validators.end() ? nullptr : found->second.Get();
        if (!validator) {
            Runtime::LogInfo("Requested validator " + key + " is not a known validator");
            error = InternalError;
            return false;
        }
        std::string own;
        if (!validator->Check(own)) {
            // A validator that fails without a text of its own still gives the caller something to
            // show.
            error = own.empty() ? std::string(InternalError) : own;
            Runtime::LogInfo(key + " validator has not passed the test");
            return false;
        }
    }
    Runtime::LogInfo("Local Withdrawn Validation passed");
    // Success leaves a text here too, so callers must go by the return value and not by whether
    // `error` is empty.
    error = "no error on local withdraw validations";
    return true;
}

}  // namespace Torvan::Wallet
