// The screen stack: pushing and popping, the transitions it announces and records under the
// screens' type names, the hub's typed forms, navigation buttons and the colour swapper.
#include <gtest/gtest.h>

#include "framework/TorvanEvents.h"
#include "framework/support/FrameworkReset.h"
#include "runtime/Stepper.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"
#include "screens/ScreenController.h"
#include "screens/Screens.h"
#include "screens/TorvanSplashScreen.h"
#include "screens/WalletColorSwapper.h"

namespace ScreensTest {
namespace {

using namespace Torvan::Screens;

// Counts how often the stack really shows and hides it. The stack records a screen under its class
// name, so renaming this class or the empty ones below breaks the expected strings. The unnamed
// namespace keeps them apart from the game's own classes of the same names.
class LobbyScreen : public GameScreen {
public:
    int shows = 0, hides = 0;

protected:
    void OnShow() override { ++shows; }
    void OnHide() override { ++hides; }
};
class GameplayScreen : public GameScreen {};
class NextLevelPopup : public GameScreen {};
class SettingsScreen : public GameScreen {};
// A screen that must not be left by Back (a choice it waits for).
class ChoicePopup : public GameScreen {
public:
    int backs = 0;
    // Returning true means that Back has been dealt with, so the stack leaves the screen open. The
    // counter shows that the question was asked.
    bool HandleBack() override {
        ++backs;
        return true;
    }
};

// Prepares three inactive screens without a controller, so a test can decide when the stack comes
// to life and also try the time before that.
struct StackFixture : ::testing::Test {
    TestSupport::FrameworkState framework;
    RuntimeTest::SteppedScene stepped;
    Runtime::Scene& scene = stepped.scene;
    std::vector<std::string> recorded;  // analytics transitions, by location
    // The from and to of each change, in order. Either may be null when there is no screen on that
    // side.
    std::vector<std::pair<GameScreen*, GameScreen*>> announced;
    LobbyScreen* lobby = nullptr;
    GameplayScreen* gameplay = nullptr;
    NextLevelPopup* popup = nullptr;
    ScreenController* controller = nullptr;

    // Switches the object off before the screen is added, so by default the screen joins an
    // inactive object and it is left to the controller to wake it.
    template <typename T>
    T* MakeScreen(const char* name, bool active = false) {
        Runtime::GameObject* object = scene.CreateObject(name);
        object->SetActive(active);
        return object->AddComponent<T>();
    }

    // The reset comes before the subscriptions, which it would otherwise remove. The three screens
    // exist before any controller does, so the controller can find them when it starts.
    void SetUp() override {
        TestSupport::ResetAll();
        scene.MakeCurrent();
        Torvan::TorvanEvents::SubscribeToTransition(
            [this](const Torvan::OptText& to, const Torvan::OptText&) {
                recorded.push_back(to.value_or("-"));
            });
        Screens::OnScreenTransition.Add(
            [this](GameScreen* from, GameScreen* to) { announced.emplace_back(from, to); });
        lobby = MakeScreen<LobbyScreen>("Lobby");
        gameplay = MakeScreen<GameplayScreen>("Gameplay");
        // The object's name differs from the class name on purpose: what gets recorded must be
        // "NextLevelPopup".
        popup = MakeScreen<NextLevelPopup>("Win Popup");
    }
    // The hubs still hold lambdas that capture this fixture, so they are cleared before it goes.
    void TearDown() override { TestSupport::ResetAll(); }

    // Creates and initializes in one go. The list runs from the bottom of the stack to its top;
    // the first test needs the moment between the two calls and therefore does them itself.
    void StartController(std::vector<GameScreen*> starting) {
        controller = scene.CreateObject("Screen Controller")->AddComponent<ScreenController>(starting);
        controller->InitializeController();
    }
};

TEST_F(StackFixture, StartingScreensAreWokenAtCreationAndStackedInOrderAtInit) {
    controller = scene.CreateObject("Screen Controller")
                     ->AddComponent<ScreenController>(std::vector<GameScreen*>{gameplay, lobby});
    // Activated at creation so they can wire themselves, but not yet showing.
    EXPECT_TRUE(lobby->Object().ActiveSelf());
    EXPECT_FALSE(lobby->IsShowing());
    // The typed forms work through this hub, and the controller assigns it in
    // InitializeController, not when it is created.
    EXPECT_FALSE(Screens::ShowScreenOfType.IsAssigned());

    controller->InitializeController();
    EXPECT_EQ(controller->Status(), Torvan::ControllerStatus::Initialized);
    // The last starting screen ends on top, and each of them is recorded on the way, not just the
    // final one.
    EXPECT_EQ(controller->Stack(), (std::vector<GameScreen*>{gameplay, lobby}));
    EXPECT_EQ(Screens::Current(), lobby);
    EXPECT_EQ(recorded, (std::vector<std::string>{"GameplayScreen", "LobbyScreen"}));
    EXPECT_TRUE(lobby->IsShowing());
    EXPECT_EQ(lobby->shows, 1);
}

TEST_F(StackFixture, ShowingTheCurrentScreenAgainDoesNothing) {
    StartController({gameplay});
    recorded.clear();
    Screens::ShowScreen<GameplayScreen>();
    // Closing the current screen first must not apply here, or the screen would be hidden and
    // shown again, with transitions to match.
    Screens::ShowScreen<GameplayScreen>(true);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(controller->Stack().size(), 1u);
}

TEST_F(StackFixture, CloseCurrentHidesFirstAndRecordsBothChanges) {
    StartController({gameplay, lobby});
    recorded.clear();
    announced.clear();
    SettingsScreen* settings = MakeScreen<SettingsScreen>("Settings");
    // The true asks for the current screen to be closed first. That uncovers the gameplay screen
    // for a moment, which is why one call makes two changes: lobby to gameplay, then gameplay to
    // settings.
    EXPECT_EQ(Screens::ShowScreen<SettingsScreen>(true), settings);
    EXPECT_EQ(recorded, (std::vector<std::string>{"GameplayScreen", "SettingsScreen"}));
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0].first, lobby);
    EXPECT_EQ(announced[0].second, gameplay);
    EXPECT_EQ(announced[1].first, gameplay);
    EXPECT_EQ(announced[1].second, settings);
    EXPECT_FALSE(lobby->IsShowing());
    EXPECT_FALSE(lobby->Object().ActiveSelf());
    EXPECT_EQ(lobby->hides, 1);
    EXPECT_EQ(controller->Stack(), (std::vector<GameScreen*>{gameplay, settings}));
}

TEST_F(StackFixture, ReturnFromAPopupRecordsOneTransitionToTheScreenBeneath) {
    StartController({gameplay});
    // Shown without closing the current screen, so the popup lies above the gameplay screen.
    Screens::ShowScreen<NextLevelPopup>();
    EXPECT_TRUE(gameplay->IsShowing());  // screens below the top stay active
    recorded.clear();
    Screens::ReturnToPrevious();
    EXPECT_EQ(recorded, (std::vector<std::string>{"GameplayScreen"}));
    EXPECT_FALSE(popup->IsShowing());
    EXPECT_EQ(Screens::Current(), gameplay);
}

TEST_F(StackFixture, ReturnShowsTheScreenBeneathWhenItWasHiddenWithoutAnotherTransition) {
    StartController({lobby});
    Screens::ShowScreen<GameplayScreen>();
    // Calls the screen itself and not the hub. The stack keeps its entry, so returning to it later
    // has to show it again.
    lobby->Hide();  // hidden while not on top: stays in the stack
    EXPECT_EQ(controller->Stack().size(), 2u);
    recorded.clear();
    Screens::ReturnToPrevious();
    EXPECT_TRUE(lobby->IsShowing());
    // Showing the lobby again is part of the return, so it must not add a second record.
    EXPECT_EQ(recorded, (std::vector<std::string>{"LobbyScreen"}));
}

TEST_F(StackFixture, HidingAScreenNotOnTopKeepsTheStackAndRecordsNothing) {
    StartController({lobby, gameplay});
    recorded.clear();
    Screens::HideScreen<LobbyScreen>();
    EXPECT_FALSE(lobby->IsShowing());
    // The entry stays where it was, because the place in the stack and being visible are separate
    // things. The top has not changed, so there is no transition.
    EXPECT_EQ(controller->Stack(), (std::vector<GameScreen*>{lobby, gameplay}));
    EXPECT_TRUE(recorded.empty());
}

TEST_F(StackFixture, AScreenMayStandInTheStackTwice) {
    StartController({lobby});
    Screens::ShowScreen<GameplayScreen>();
    Screens::ShowScreen<LobbyScreen>();
    // The older entry is kept when the same screen is pushed again, so the stack must not be
    // treated as a set.
    EXPECT_EQ(controller->Stack(), (std::vector<GameScreen*>{lobby, gameplay, lobby}));
    // Hides the lobby at the top, which makes the gameplay screen current.
    Screens::HideScreen<LobbyScreen>();
    EXPECT_EQ(Screens::Current(), gameplay);
}

TEST_F(StackFixture, UnknownTypeIsFoundLaterOrReportedAsAnError) {
    StartController({lobby});
    // Asking for a type without a screen gives null and an error in the log, not a failure;
    // callers must be ready for null.
    EXPECT_EQ(Screens::GetScreen<SettingsScreen>(), nullptr);
    EXPECT_TRUE(framework.Logged("No screen found of type SettingsScreen"));
    Screens::ShowScreen<SettingsScreen>();  // logged, nothing pushed
    EXPECT_EQ(Screens::Current(), lobby);

    // The failed search before must not be remembered: the type is looked up again once a screen
    // of it exists.
    SettingsScreen* settings = MakeScreen<SettingsScreen>("Settings");  // created after Init
    EXPECT_EQ(Screens::ShowScreen<SettingsScreen>(), settings);
    EXPECT_EQ(Screens::Current(), settings);
}

TEST_F(StackFixture, ASecondScreenOfAKnownTypeIsIgnored) {
    // The fixture made the first lobby, so this one is the duplicate. The first keeps the type,
    // and the typed forms never reach the second.
    LobbyScreen* second = MakeScreen<LobbyScreen>("Lobby 2");
    StartController({});
    EXPECT_TRUE(framework.Logged("Already loaded screen of type LobbyScreen"));
    EXPECT_EQ(Screens::GetScreen<LobbyScreen>(), lobby);
    EXPECT_NE(Screens::GetScreen<LobbyScreen>(), second);
}

TEST_F(StackFixture, BeforeInitTheTypedFormsDoNothing) {
    // No controller has been initialized, so no one serves the hubs. The show returns null and the
    // hide passes without effect.
    EXPECT_EQ(Screens::ShowScreen<LobbyScreen>(), nullptr);
    Screens::HideScreen<LobbyScreen>();
    EXPECT_FALSE(lobby->IsShowing());
    EXPECT_TRUE(recorded.empty());
}

TEST_F(StackFixture, HideAllHidesEveryScreenOnTheStack) {
    StartController({lobby, gameplay});
    Screens::ShowScreen<NextLevelPopup>();
    recorded.clear();
    Screens::HideAllScreens();
    EXPECT_TRUE(controller->Stack().empty());
    EXPECT_EQ(Screens::Current(), nullptr);
    // The lobby and the gameplay screen were covered but still active, so hiding the top alone
    // would not be enough.
    for (GameScreen* s : std::vector<GameScreen*>{lobby, gameplay, popup}) EXPECT_FALSE(s->IsShowing());
    EXPECT_TRUE(recorded.empty());  // a change to no screen is not a transition
    // Coming from an empty stack to a screen is a transition again and is recorded.
    Screens::ShowScreen<LobbyScreen>();
    EXPECT_EQ(recorded, (std::vector<std::string>{"LobbyScreen"}));
}

TEST_F(StackFixture, NavigationButtons) {
    StartController({lobby});
    // Every button is tied to the gameplay screen, whatever its kind, and has an object of its own
    // so that the kinds cannot affect each other.
    auto button = [&](NavigateScreens::Navigation navigation, bool closeCurrent = false) {
        Runtime::GameObject* object = scene.CreateObject("Button");
        auto* b = object->AddComponent<Runtime::Button>();
        NavigateScreens::AddTo<GameplayScreen>(*object, navigation, closeCurrent);
        return b;
    };
    Runtime::Button* show = button(NavigateScreens::Navigation::Show, true);
    Runtime::Button* toggle = button(NavigateScreens::Navigation::Toggle);
    Runtime::Button* back = button(NavigateScreens::Navigation::Return);
    Runtime::Button* all = button(NavigateScreens::Navigation::HideAll);

    show->Press();
    // The show button was made with closeCurrent, so the lobby is gone and not merely covered.
    EXPECT_EQ(controller->Stack(), (std::vector<GameScreen*>{gameplay}));
    toggle->Press();  // current is the gameplay screen: hide it
    EXPECT_TRUE(controller->Stack().empty());
    // With the stack empty the gameplay screen is not current, so the same button now shows it.
    toggle->Press();
    EXPECT_EQ(Screens::Current(), gameplay);
    Screens::ShowScreen<NextLevelPopup>();
    back->Press();
    EXPECT_EQ(Screens::Current(), gameplay);
    all->Press();
    EXPECT_EQ(Screens::Current(), nullptr);
}

TEST_F(StackFixture, EscapeClosesTheTopScreenAndStopsAtTheBottomOne) {
    StartController({lobby});
    SettingsScreen* settings = MakeScreen<SettingsScreen>("Settings");
    Screens::ShowScreen<SettingsScreen>();
    Screens::ShowScreen<NextLevelPopup>();
    stepped.Step();
    // Adds one key press and runs one frame, in which the controller reads it. Each call therefore
    // stands for one separate press.
    auto escape = [&] {
        scene.GetInput().AddKey(Runtime::Key::Escape);
        stepped.Step();
    };
    recorded.clear();
    escape();  // the popup closes
    EXPECT_FALSE(popup->IsShowing());
    EXPECT_EQ(Screens::Current(), settings);
    escape();  // then the screen under it
    EXPECT_EQ(Screens::Current(), lobby);
    EXPECT_EQ(recorded, (std::vector<std::string>{"SettingsScreen", "LobbyScreen"}));
    escape();  // the bottom screen stays
    escape();
    EXPECT_EQ(controller->Stack(), (std::vector<GameScreen*>{lobby}));
    EXPECT_TRUE(lobby->IsShowing());
    // The two presses at the bottom screen record nothing either, so the count stays at 2.
    EXPECT_EQ(recorded.size(), 2u);

    // A screen that handles Back itself is not closed by the stack.
    ChoicePopup* choice = MakeScreen<ChoicePopup>("Choice");
    Screens::ShowScreen<ChoicePopup>();
    escape();
    EXPECT_EQ(choice->backs, 1);
    EXPECT_EQ(Screens::Current(), choice);
}

TEST_F(StackFixture, AnEscapeThatEndsATextEditIsNotABack) {
    StartController({lobby});
    Runtime::GameObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<Runtime::Canvas>();
    SettingsScreen* form = MakeScreen<SettingsScreen>("Form");
    form->Object().SetParent(canvas);
    form->Object().AddComponent<Runtime::UiRect>();
    Runtime::GameObject* fieldObject = scene.CreateObject("Field", &form->Object());
    fieldObject->AddComponent<Runtime::UiRect>();
    auto* field = fieldObject->AddComponent<Runtime::InputField>();
    Screens::ShowScreen<SettingsScreen>();
    stepped.Step();
    // The field has to hold the focus before the key arrives, since the focus is what gives the
    // first Escape a different meaning.
    scene.Ui().SetFocus(field);
    stepped.Step();

    // The first press is used up by the field: the focus goes and the form stays. The second finds
    // no field being edited and closes the form.
    scene.GetInput().AddKey(Runtime::Key::Escape);
    stepped.Step();
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(Screens::Current(), form);
    scene.GetInput().AddKey(Runtime::Key::Escape);
    stepped.Step();
    EXPECT_EQ(Screens::Current(), lobby);

    // Through the hub, as a phone's Back or a test presses it.
    Screens::ShowScreen<SettingsScreen>();
    Screens::GoBack();
    EXPECT_EQ(Screens::Current(), lobby);
}

TEST_F(StackFixture, ColourSwapperBlendsTowardsTheColourOfTheNewScreen) {
    const Runtime::Color white = Runtime::Color::White(), black = Runtime::Color::Black();
    Runtime::GameObject* badge = scene.CreateObject("Badge");
    auto* text = badge->AddComponent<Runtime::Text>("0.00");
    WalletColorSwapper::Options options;
    // The alternate colour applies while a listed type is current, and the default colour
    // otherwise.
    options.screensToColor = {ScreenTypeOf<GameplayScreen>()};
    options.defaultColor = white;
    options.alternateColor = black;
    options.colorLerpTime = 0.5f;
    auto* swapper = scene.CreateObject("Swapper")->AddComponent<WalletColorSwapper>(options);
    swapper->AddText(text);
    StartController({lobby});

    Screens::ShowScreen<GameplayScreen>();
    // Half of the 0.5 s blend. The tiny step after it adds one more frame and next to no time, and
    // the limits below are wide enough not to depend on the exact value.
    stepped.Step(0.25);
    stepped.Step(0.0001);
    EXPECT_GT(text->GetColor().r, 0.05f);  // on the way from white to black
    EXPECT_LT(text->GetColor().r, 0.95f);
    // Another 0.6 s takes the blend past its end, where the colour must be exactly the target and
    // not overshoot.
    stepped.Step(0.3, 2);
    EXPECT_EQ(text->GetColor(), black);

    Screens::ReturnToPrevious();  // to the lobby: the default colour
    stepped.Step(0.3, 3);
    EXPECT_EQ(text->GetColor(), white);
}

}  // namespace
}  // namespace ScreensTest

namespace ScreensTest {
namespace {

// A load that the test finishes by hand.
struct HeldLoad final : Torvan::SceneLoad {
    bool allowed = false, done = false;
    float Progress() const override { return done ? 1.0f : 0.9f; }
    bool IsDone() const override { return done; }
    void AllowActivation() override { allowed = true; }
};

TEST(Splash, WaitsForTheAnimationAndTheLoadThenFadesOutAndUnloads) {
    TestSupport::FrameworkState framework;
    RuntimeTest::SteppedScene stepped;
    auto load = std::make_shared<HeldLoad>();
    std::vector<std::string> asked;
    Torvan::TorvanSplashScreen* splash = Torvan::CreateSplash(stepped.scene, [&](const std::string& name) {
        asked.push_back(name);
        return load;
    });
    // A reference that turns false once the object is destroyed. A plain pointer could not be
    // tested after the splash unloads itself.
    Runtime::Ref<Runtime::GameObject> root(&splash->Object());
    auto* logo = root->FindChild("Logo");
    stepped.Step(0.1);
    EXPECT_TRUE(asked.empty());  // 0.2 s before anything starts
    // Now at 0.25 s, past the first wait. The load has been asked for exactly once, by the scene's
    // name.
    stepped.Step(0.15);
    EXPECT_EQ(asked, std::vector<std::string>{"Chess"});

    // The words' animation calls the grow event, which grows the logo in.
    stepped.Step(0.1, 7);
    EXPECT_TRUE(logo->ActiveSelf());
    stepped.Step(0.1, 9);
    EXPECT_NEAR(logo->transform.localScale.x, 1, 1e-4);
    // About 1.85 s in, the logo has grown but the animation is still running. Permission has to
    // wait for the animation's end, not for the logo.
    EXPECT_FALSE(splash->finishedAnimation);
    EXPECT_FALSE(load->allowed);  // the scene waits for the animation
    stepped.Step(0.1, 8);
    EXPECT_TRUE(splash->finishedAnimation);
    EXPECT_TRUE(load->allowed);
    EXPECT_TRUE(root);  // still waiting for the load

    // Both conditions are now met, so the fading starts from here. The parts go first, while the
    // whole splash is still more than half visible.
    load->done = true;
    stepped.Step(0.1, 8);
    EXPECT_FALSE(root->FindChild("Foreground")->ActiveSelf());
    EXPECT_FLOAT_EQ(logo->GetComponent<Runtime::Image>()->Alpha(), 0);
    // The word mark and its lines are gone too before the splash fades over the lobby.
    EXPECT_FLOAT_EQ(root->FindChild("Words")->GetComponent<Runtime::Text>()->Alpha(), 0);
    EXPECT_FLOAT_EQ(root->FindChild("Lines")->GetComponent<Runtime::Image>()->Alpha(), 0);
    EXPECT_GT(root->GetComponent<Runtime::FadingGroup>()->Alpha(), 0.5f);
    stepped.Step(0.1, 9);
    EXPECT_FALSE(root);  // faded out and unloaded
}

TEST(Splash, ABuiltSceneIsBuiltOnceWhenActivationIsAllowed) {
    int builds = 0;
    Torvan::BuiltSceneLoad load([&] { ++builds; });
    // Before activation the load reports 0.9 and not done, the same as the held load above.
    EXPECT_FLOAT_EQ(load.Progress(), 0.9f);
    EXPECT_FALSE(load.IsDone());
    load.AllowActivation();
    // The second call must not build the scene again. Done follows directly from the build,
    // without a frame between them.
    load.AllowActivation();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(load.IsDone());
}

}  // namespace
}  // namespace ScreensTest
