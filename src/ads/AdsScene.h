#pragma once
// Puts the ads into a scene: the facade with its adapter and consent controller on one object,
// the pacing controller, the ad network, the consent popup and the consent switch of the
// settings screen.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ads/MediationAdvert.h"
#include "ads/TestAdNetwork.h"
#include "platform/AdNetwork.h"

namespace Runtime {
class GameObject;
class Scene;
class Text;
}  // namespace Runtime

class AdController;

namespace Torvan {

class AdController;
class GDPRController;

// The editor values of the "ads" section of the scene values.
struct AdsSceneValues {
    MediationAdvert::Options mediation;
    TestAdNetwork::Options testNetwork;
    std::string consentTitle = "Ads that suit you?";
    std::string consentText =
        "Ads pay for the money you win here. May our ad partners use data about you to choose the "
        "ads you see? You can change this at any time in Settings.";
    std::string acceptLabel = "Yes, allow";
    std::string declineLabel = "No, thanks";
    std::string switchOnLabel = "Personalised ads: On";
    std::string switchOffLabel = "Personalised ads: Off";

    static AdsSceneValues FromScene(const nlohmann::json& document);
};

struct AdsObjects {
    Torvan::AdController* facade = nullptr;
    ::AdController* pacing = nullptr;
    MediationAdvert* adapter = nullptr;
    GDPRController* consent = nullptr;
    TestAdNetwork* testNetwork = nullptr;  // null when another network is given
};

// `network`: the platform's mediation SDK; null: the desktop test network, drawn on `canvas`.
AdsObjects AddAds(Runtime::Scene& scene, Runtime::GameObject* canvas, const AdsSceneValues& values,
                  std::shared_ptr<Platform::AdNetwork> network = nullptr);

// The settings screen's consent switch: a button whose caption shows the stored answer and
// turns it over (GDPRController::ToggleConsent).
Runtime::GameObject* AddConsentSwitch(Runtime::Scene& scene, Runtime::GameObject* parent,
                                      Runtime::Vec2 position, GDPRController* consent,
                                      const AdsSceneValues& values);

}  // namespace Torvan
