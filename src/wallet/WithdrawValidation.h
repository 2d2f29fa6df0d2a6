#pragma once
// The local withdraw validation: device checks that the game settings name
// ("localWithdrawValidation"), run once when the settings arrive and on request through
// `Validate`. Validators are found among the scene's components and in the registry of
// validator classes below (the list of validator classes the game is built with). Main thread
// only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Record.h"
#include "runtime/Object.h"

namespace Runtime {
class Scene;
}

namespace Torvan::Wallet {

class IWithdrawValidator {
public:
    virtual ~IWithdrawValidator() = default;
    // The name by which the settings refer to the validator.
    virtual std::string ValidatorKey() const = 0;
    // True when the check passes; on failure `error` gets the text to show.
    virtual bool Check(std::string& error) = 0;
};

// The validator classes the game is built with. A class is either constructed directly or,
// when it is a scene component, added to a holder object.
class WithdrawValidatorRegistry {
public:
    struct Entry {
        std::string className;
        // Exactly one of the two is set.
        std::function<std::unique_ptr<IWithdrawValidator>()> construct;
        std::function<IWithdrawValidator*(Runtime::GameObject& holder)> addComponent;
    };
    static std::vector<Entry>& Classes();
    template <class T>
    static bool Register(const std::string& className) {
        Entry entry;
        entry.className = className;
        if constexpr (std::is_base_of_v<Runtime::Component, T>) {
            entry.addComponent = [](Runtime::GameObject& holder) -> IWithdrawValidator* {
                return holder.AddComponent<T>();
            };
        } else {
            entry.construct = [] { return std::make_unique<T>(); };
        }
        Classes().push_back(std::move(entry));
        return true;
    }
};

// Fails on an emulated device or a virtual machine, as the platform reports it.
class EmulatorChecker final : public IWithdrawValidator {
public:
    static constexpr const char* Key = "Emulator";
    static constexpr const char* Error = "Error 1001 - Please try again later";
    std::string ValidatorKey() const override { return Key; }
    bool Check(std::string& error) override;
};

struct LocalWithdrawValidation {
    bool active = false;
    std::optional<std::vector<std::optional<std::string>>> validationKeys;
    TORVAN_RECORD(LocalWithdrawValidation, active, validationKeys)
};

struct WithdrawValidationWrapper {
    std::optional<LocalWithdrawValidation> localWithdrawValidation;
    TORVAN_RECORD(WithdrawValidationWrapper, localWithdrawValidation)
};

class WithdrawValidation {
public:
    static constexpr const char* InternalError = "Error 3001 - Please try again later";

    // Once per object: registers for the game settings, which create the validators. `scene`
    // holds the scene validators and the "Validators" holder; `life` ends the registration.
    void Init(Runtime::Scene& scene, std::weak_ptr<const int> life);
    // Runs the configured validators in order; `error` gets the text to show on failure.
    bool Validate(std::string& error);

    bool Initialized() const { return _initialized; }
    // The registered validators by lower-case key (null for a scene validator since destroyed).
    std::map<std::string, IWithdrawValidator*> Validators() const;

private:
    // A validator and, for a scene component, the life of that component.
    struct Slot {
        IWithdrawValidator* validator = nullptr;
        std::weak_ptr<const int> life;
        bool owned = false;
        IWithdrawValidator* Get() const { return owned || !life.expired() ? validator : nullptr; }
    };
    void OnSettings(const WithdrawValidationWrapper& settings);
    bool Register(IWithdrawValidator* validator, std::weak_ptr<const int> life, bool owned);

    Runtime::Scene* _scene = nullptr;
    std::map<std::string, Slot> _validators;
    std::vector<std::unique_ptr<IWithdrawValidator>> _owned;
    Runtime::Ref<Runtime::GameObject> _validatorHolder;
    std::optional<LocalWithdrawValidation> _validation;
    bool _initialized = false;
};

}  // namespace Torvan::Wallet
