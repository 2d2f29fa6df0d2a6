/*
 * Drives the wallet's NFT screens: linking a wallet app, showing the linked NFT and guild,
 * choosing another NFT and showing how a cash-out is split. The wallet screen and the cash-out
 * views draw from the NFT info sent with Events::UpdateUI or, when enabled, from
 * TorvanWalletController::LastNFTResponse; link state and NFT kind are asked from the Events hub,
 * with a fallback given in each question. Choices travel the other way: an item tells its popup,
 * the popup keeps the selection, and its confirm button sends Events::ConnectWallet or
 * Events::NFTSelected. Pictures arrive later through callbacks, so tiles and items first show a
 * default logo or a loading mark.
 */
#include "nft/NFTScreens.h"

#include <algorithm>

#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/RemoteImages.h"
#include "framework/TorvanCommon.h"
#include "nft/ConnectText.h"
#include "nft/MetamaskController.h"
#include "runtime/RichText.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "wallet/Event.h"
#include "wallet/NumberFormat.h"
#include "wallet/TorvanWalletController.h"

namespace Torvan::Wallet::NFT {

namespace {

using NFTCashoutBreakdown_t = ::Torvan::Wallet::NFTCashoutBreakdown;

// Fade times: kItemFade for the entries of the two choosers, kTileFade for the line under an NFT
// or guild tile.
constexpr float kItemFade = 0.3f;
constexpr float kTileFade = 0.2f;

void Log(const std::string& message, LogLevel level = LogLevel::Info) {
    Debug::Log("[NFT] " + message, level);
}

// Null is accepted here and in the two helpers below, so a screen built without some of its parts
// can be refreshed without a check at each call.
void SetActive(Runtime::GameObject* object, bool active) {
    if (object) object->SetActive(active);
}

// Switches the whole object that the component sits on, not the component alone.
void SetActive(Runtime::Component* component, bool active) {
    if (component) component->Object().SetActive(active);
}

void SetText(Runtime::Text* text, const std::string& value) {
    if (text) text->SetText(value);
}

// A multiplier in its plain decimal form: 1.5, 2, 1.25.
std::string Multiplier(float value) {
    return FormatNumber("{0:0.####}", value);
}

// Removes what a list was built of last time: the lists are rebuilt from scratch.
void ClearChildren(Runtime::GameObject* container) {
    if (!container) return;
    // The loop runs over its own copy of the list, so destroying a child cannot disturb it.
    std::vector<Runtime::GameObject*> children = container->Children();
    for (Runtime::GameObject* child : children) {
        // Hidden first, so an old entry is not seen beside the new ones even if its removal takes
        // effect later.
        child->SetActive(false);
        child->Destroy();
    }
}

// Copies a list entry's template into the container and returns its T. The result is null when the
// template or container is missing or no copy could be made; callers then leave that entry out of
// their list.
template <class T>
T* MakeItem(const Runtime::Template<>& prefab, Runtime::GameObject* container) {
    if (!prefab || !container) return nullptr;
    Runtime::GameObject* object = prefab.Instantiate(container->GetScene(), container);
    if (!object) return nullptr;
    // The entry's place and size are reset, so offsets or scaling kept in the template do not
    // carry over into the list.
    object->transform.localScale = {1, 1, 1};
    object->transform.localPosition = {0, 0, 0};
    return object->GetComponent<T>();
}

}  // namespace

// Walks the format once and copies whatever is not a placeholder. With "{0} Take (-{1}%)", "Owls"
// and 12.5 the result is "Owls Take (-12.5%)". The name goes straight to the output and is not
// scanned again, so a name that itself contains "{1}" stays as typed.
std::string FormatGuildTake(const std::string& format, const std::string& name, double percent) {
    std::string out;
    for (size_t i = 0; i < format.size();) {
        if (format.compare(i, 3, "{0}") == 0) {
            out += Runtime::EscapeRichText(name);
            i += 3;
        } else if (format.compare(i, 2, "{1") == 0 && format.find('}', i) != std::string::npos) {
            // Takes the number format out of the placeholder and hands it on under index 0, since
            // FormatNumber gets a single value: "{1:0.0}" yields ":0.0" and becomes "{0:0.0}",
            // while a bare "{1}" gets ":0.##". A "{1" with no closing brace does not get here and
            // is copied as plain text.
            const size_t close = format.find('}', i);
            std::string numberFormat = format.substr(i + 2, close - i - 2);  // "" or ":0.##"
            out += FormatNumber("{0" + (numberFormat.empty() ? std::string(":0.##") : numberFormat) + "}",
                                percent);
            i = close + 1;
        } else {
            out += format[i++];
        }
    }
    return out;
}

// ---- IconAndText, NFTDisplay, NFTConnectionError ------------------------------------------------

void IconAndText::SetSprite(const std::string& sprite) {
    if (_image) _image->SetSprite(sprite);
}

void IconAndText::SetText(const std::string& text) {
    if (_text) _text->SetText(text);
}

// Sets the marks and the text at once, but fetches the picture only while the tile is active. A
// hidden tile just remembers the address, and OnEnable fetches it when the tile is shown.
void NFTDisplay::updateUI(bool connected, const std::string& imageURL, const std::string& text) {
    if (_parts.bottomText) {
        _parts.bottomText->SetText(text);
        // The line stays readable but dimmed while nothing is linked.
        Runtime::Tweens::Fade(*_parts.bottomText, connected ? 1.0f : 0.2f, kTileFade);
    }
    SetActive(_parts.verifiedStatus, connected);
    SetActive(_parts.notConnectedStatus, !connected);
    _imageURL = imageURL;
    if (imageURL.empty()) {
        if (_parts.logo) _parts.logo->SetSprite(_parts.defaultLogo);
        // Forgetting the loaded logo matters: if the same address is set again later, Fetch must
        // not take it as already on show, because the default logo has replaced it.
        _currentLogo.reset();
        _currentLogoUrl.clear();
    } else if (Object().ActiveInHierarchy()) {
        Fetch();
    }
}

const std::string& NFTDisplay::ShownSprite() const {
    // Gives the reference something lasting to point at when the tile has no logo.
    static const std::string none;
    return _parts.logo ? _parts.logo->Sprite() : none;
}

void NFTDisplay::OnEnable() {
    if (!_imageURL.empty()) Fetch();
}

void NFTDisplay::Fetch() {
    // A refresh with an unchanged address ends here, so the tile does not flash back to the
    // default logo each time the wallet answers.
    if (_currentLogo && _currentLogoUrl == _imageURL) return;
    if (_parts.logo) _parts.logo->SetSprite(_parts.defaultLogo);
    // Switched on before the request, so that an answer arriving during the call can still switch
    // it off.
    SetActive(_parts.loadingIcon, true);
    // When the request is not accepted, the mark is taken down here, since that is otherwise left
    // to OnImage.
    if (!Events::GetNFTSprite(_imageURL,
                              Guard([this](const Runtime::ImageHandle& image) { OnImage(image); })))
        SetActive(_parts.loadingIcon, false);
}

void NFTDisplay::OnImage(const Runtime::ImageHandle& image) {
    _currentLogo = image;
    // A failed load leaves both fields empty, so the next Fetch tries again instead of returning
    // early.
    _currentLogoUrl = image ? _imageURL : std::string();
    SetActive(_parts.loadingIcon, false);
    // The link can end while the picture is on its way, so it is asked for again before the logo
    // is touched.
    if (Events::IsWalletConnected.AskOr(false)) {
        if (_parts.logo) _parts.logo->SetSprite(_currentLogo ? _currentLogo->Sprite() : _parts.defaultLogo);
    }
}

void NFTConnectionError::Awake() {
    AddAction(
        _continueButton, [this] { Object().SetActive(false); }, true);
}

// ---- the wallet chooser --------------------------------------------------------------------------

std::string ChooseWalletItem::RegistryLogoURL(const std::string& id) {
    return RegistryBase + "/logo/lg/" + id + ".jpeg";
}

void ChooseWalletItem::Awake() {
    AddAction(
        _parts.button, [this] { Select(); }, true);
}

// Fills a newly made entry. A logo named by Events::GetWalletLogo is used at once; otherwise the
// entry is loaded from the registry by id. Every entry starts unselected at full brightness, and
// dimming begins only once one of them is chosen.
void ChooseWalletItem::SetInfo(ChooseWallet* popup, const WalletApp& entry) {
    _chooseWalletPopup = popup;
    _name = entry.name;
    const std::string sprite = Events::GetWalletLogo.AskOr(std::string(), entry.name);
    SetActive(_parts.selected, false);
    _isSelected = false;
    if (_parts.canvasGroup) Runtime::Tweens::Fade(*_parts.canvasGroup, 1.0f, kItemFade);
    SetText(_parts.nameText, Runtime::EscapeRichText(entry.name));
    if (!sprite.empty()) {
        if (_parts.logo) {
            _parts.logo->SetSprite(sprite);
            _parts.logo->Object().SetActive(true);
        }
        // Leaves _id empty, which is what keeps OnEnable from downloading a logo for this entry.
        return;
    }
    _id = entry.id;
    // Hidden until DownloadLogo has an answer, so the template's own picture is not shown for the
    // wrong app.
    if (_parts.logo) _parts.logo->Object().SetActive(false);
    if (Object().ActiveInHierarchy()) DownloadLogo();
}

void ChooseWalletItem::OnEnable() {
    // Covers entries filled while hidden and those whose earlier download failed, as _sprite is
    // set only by a successful one.
    if (!_id.empty() && !_sprite) DownloadLogo();
}

// Ends with a visible logo either way: the downloaded one, or "wallet_generic" when the load
// fails.
void ChooseWalletItem::DownloadLogo() {
    SetActive(_parts.loadingIcon, true);
    const std::string id = _id;
    RemoteImages::Load(RegistryLogoURL(id),
                       Guard([this](const std::string& error, const Runtime::ImageHandle& image) {
                           if (image) {
                               _sprite = image;
                               if (_parts.logo) _parts.logo->SetSprite(image->Sprite());
                           } else {
                               Log("wallet logo of " + _name + " not loaded: " + error);
                               if (_parts.logo) _parts.logo->SetSprite("wallet_generic");
                           }
                           if (_parts.logo) _parts.logo->Object().SetActive(true);
                           SetActive(_parts.loadingIcon, false);
                       }));
}

// Reached by a click and also from ChooseWallet::SetInfo for the saved app. The entry marks itself
// first and then tells the popup, which dims the others and enables the connect button.
void ChooseWalletItem::Select() {
    _isSelected = true;
    SetActive(_parts.selected, true);
    if (_parts.canvasGroup) Runtime::Tweens::Fade(*_parts.canvasGroup, 1.0f, kItemFade);
    if (_chooseWalletPopup) _chooseWalletPopup->WalletSelected(this);
}

// Also called on entries that were not selected, because this is where the dimming is done.
void ChooseWalletItem::Deselect() {
    _isSelected = false;
    SetActive(_parts.selected, false);
    if (_parts.canvasGroup) Runtime::Tweens::Fade(*_parts.canvasGroup, 0.3f, kItemFade);
}

void ChooseWallet::Awake() {
    AddAction(
        _parts.closeBtn, [this] { Object().SetActive(false); }, true);
}

// Rebuilds the list from nothing, so pointers to earlier entries must not be used after this call.
void ChooseWallet::SetInfo(const std::vector<WalletApp>& wallets) {
    _walletsList = wallets;
    AddAction(
        _parts.connectBtn, [this] { Connect(); }, true);
    // Nothing is chosen yet; WalletSelected enables the button again.
    if (_parts.connectBtn) _parts.connectBtn->SetInteractable(false);
    // Cleared before the entries are destroyed, since it points at one of them.
    _selectedWallet = nullptr;
    ClearChildren(_parts.itemsContainer);
    _walletItems.clear();
    for (const WalletApp& entry : wallets) {
        if (auto* item = MakeItem<ChooseWalletItem>(_parts.walletItemPrefab, _parts.itemsContainer)) {
            _walletItems.push_back(item);
            item->SetInfo(this, entry);
        }
    }
    // The app chosen last time (a link that was not approved, say) is chosen again.
    const std::string saved = Prefs::GetString(MetamaskController::SelectedWalletKey, "");
    // Runs only after every entry exists, because Select leads to WalletSelected, which has to
    // reach all the others to dim them.
    for (ChooseWalletItem* item : _walletItems)
        if (!saved.empty() && item->Name() == saved) item->Select();
}

// Entries are told apart by name, the same key that Connect and the saved choice use.
void ChooseWallet::WalletSelected(ChooseWalletItem* item) {
    _selectedWallet = item;
    if (_parts.connectBtn) _parts.connectBtn->SetInteractable(true);
    for (ChooseWalletItem* other : _walletItems)
        if (other->Name() != item->Name()) other->Deselect();
}

// Looks the chosen app up again by name, because the event needs the full WalletApp while the
// entry keeps little more than the name. The first match is sent, and WalletScreen hears the same
// event and shows its busy mark.
void ChooseWallet::Connect() {
    if (!_selectedWallet) return;
    for (const WalletApp& entry : _walletsList) {
        if (entry.name != _selectedWallet->Name()) continue;
        Events::ConnectWallet(entry);
        break;
    }
    Object().SetActive(false);
}

// ---- the NFT wallet screen -----------------------------------------------------------------------

void WalletScreen::Awake() {
    // Only the connect button is handled by this class; the others just send an event and leave
    // the work to its listeners.
    AddAction(
        _parts.connectButton, [this] { TryShowChooser(); }, true);
    AddAction(
        _parts.disconnectButton, [] { Events::DisconnectWallet(nullptr); }, true);
    AddAction(
        _parts.switchNFTButton, [] { Events::SwitchNFT(); }, true);
    AddAction(
        _parts.closeButton, [] { Event::Transition::HideNFTWallet(); }, true);
    SetActive(_parts.chooseWalletPopup, false);
    SetActive(_parts.connectionErrorPopup, false);
}

// Listens only while the screen is enabled. Answers that came while it was hidden are made up for
// by drawing the last one at the end.
void WalletScreen::OnEnable() {
    _onUpdate = Events::UpdateUI.Connect([this](const OptNFTInfo& info) { Refresh(info); });
    // This and the connect event below only raise the busy mark; it goes down again through
    // Refresh, when an answer arrives, or through a connect error.
    _onRefresh = Event::RefreshWallet.Connect([this] { ShowBusy(true); });
    _onConnect = Events::ConnectWallet.Connect([this](const WalletApp&) { ShowBusy(true); });
    _onError = Events::ConnectError.Connect([this] {
        ShowBusy(false);
        SetActive(_parts.connectionErrorPopup, true);
    });
    SetActive(_parts.chooseWalletPopup, false);
    Refresh(TorvanWalletController::LastNFTResponse);
}

void WalletScreen::OnDisable() {
    _onUpdate.Disconnect();
    _onRefresh.Disconnect();
    _onConnect.Disconnect();
    _onError.Disconnect();
}

// The disconnect button sits beside the switch button, or alone in the middle.
void WalletScreen::PlaceDisconnect(bool besideSwitch) {
    if (!_parts.disconnectButton) return;
    auto* rect = _parts.disconnectButton->Object().GetComponent<Runtime::UiRect>();
    if (!rect) return;
    // The layout's own x is read once, before the first move. If it is 120, the button goes to 0
    // when alone and back to 120 beside the switch button; reading it again after the button was
    // centred would give 0 and lose the place.
    if (!_disconnectX) _disconnectX = rect->AnchoredPosition().x;
    rect->SetAnchoredPosition({besideSwitch ? *_disconnectX : 0.0f, rect->AnchoredPosition().y});
}

void WalletScreen::ShowBusy(bool busy) {
    SetActive(_parts.loadingContainer, busy);
}

// Redraws the whole screen from the hub's current state, with info adding the NFT's details. It is
// safe to repeat, and info may be empty, in which case the tiles fall back to their unlinked look.
void WalletScreen::Refresh(const OptNFTInfo& info) {
    const bool available = Events::IsLinkAvailable.AskOr(false);
    const bool linked = Events::IsWalletConnected.AskOr(false);
    SetActive(_parts.connectedCTAState, linked);
    SetActive(_parts.disconnectButton, linked);
    SetActive(_parts.disconnectedCTAState, !linked);
    // Depends on whether a link can be made, not on whether one exists, so the disconnect button
    // stays usable when new links are unavailable.
    if (_parts.connectButton) _parts.connectButton->SetInteractable(available);
    const bool verified = Events::IsNFTVerified.AskOr(false);
    const NFT_Type kind = Events::GetNFTType.AskOr(NFT_Type::Personal);

    // Busy while the link is made but not yet checked (the wallet's reply or the address proof):
    // the busy mark says so, and the text waits for the answer instead of saying that no NFT was
    // found before anyone looked.
    const bool checking = linked && Events::GetNFTStatus.AskOr(NFTStatusKind::None) == NFTStatusKind::Disconnected;
    // The order of the tests counts: a link still being checked is also linked, so it must be
    // caught first. The unavailable text is used only without a link; an existing link keeps its
    // own text even if no new one could be made.
    if (checking) {
        SetText(_parts.mainText, std::string());
    } else if (!available && !linked) {
        SetText(_parts.mainText, ConnectText::Unavailable());
    } else if (linked && verified) {
        SetText(_parts.mainText, ConnectText::ConnectedWithNFT());
    } else if (linked) {
        SetText(_parts.mainText, ConnectText::ConnectedButNoNFT());
    } else {
        SetText(_parts.mainText, ConnectText::NotConnected());
    }

    // Taken away first because ShowWalletName may have to wait for a download; it shows the line
    // again itself once it has a logo.
    SetActive(_parts.walletName, false);
    ShowBusy(checking);
    if (linked) ShowWalletName();

    // Both are needed: the verified state comes from the hub, while the details below are read
    // straight out of info.
    if (verified && info) {
        // Switching is offered only when the hub knows an NFT id.
        const bool canSwitch = !Events::GetNFT_ID.AskOr(std::string()).empty();
        SetActive(_parts.switchNFTButton, canSwitch);
        PlaceDisconnect(canSwitch);
        // A multiplier of 1.5 reads "1.5X Bonus", and 2 reads "2X Bonus".
        if (_parts.nftDisplay)
            _parts.nftDisplay->updateUI(true, info->nftImage,
                                        Multiplier(info->earningsMultiplier) + "X Bonus");
        // Every kind except Personal gets the guild tile, whereas the cash-out views below test
        // for Guild itself.
        const bool guildTile = kind != NFT_Type::Personal;
        SetActive(_parts.guildDisplay, guildTile);
        if (guildTile && _parts.guildDisplay)
            _parts.guildDisplay->updateUI(true, Events::GetLogoURL.AskOr(std::string(), info->partnerID),
                                          Runtime::EscapeRichText(info->partnerName));
    } else {
        SetActive(_parts.switchNFTButton, false);
        PlaceDisconnect(false);
        // What the tiles stand for until an NFT is verified, in words a player reads as such
        // rather than as a template's blanks.
        if (_parts.nftDisplay) _parts.nftDisplay->updateUI(false, std::string(), NoNftText);
        if (_parts.guildDisplay) _parts.guildDisplay->updateUI(false, std::string(), NoGuildText);
    }
}

// Finds the logo in three steps: the one the hub has for the app's name, then the registry's for
// the saved id, and "wallet_generic" when there is no id or the download fails.
void WalletScreen::ShowWalletName() {
    const std::string name = Prefs::GetString(MetamaskController::SelectedWalletKey, "MetaMask");
    const std::string sprite = Events::GetWalletLogo.AskOr(std::string(), name);
    // Holds its own copy of the name because it may run after this function has returned. The
    // address is asked for inside, so it is the one current when the logo arrives.
    auto show = [this, name](const std::string& logo) {
        if (!_parts.walletName) return;
        _parts.walletName->SetSprite(logo);
        // The app's name and, smaller, the linked account ("0x2c75…5c23").
        const std::string address = Events::GetWalletAddress.AskOr(std::string());
        std::string text = Runtime::EscapeRichText(name);
        // An address of 12 characters or fewer, an empty one included, is left out altogether and
        // only the app's name is shown. A longer one keeps its first 6 and last 4 characters.
        if (address.size() > 12)
            text += "  <size=75%>" +
                    Runtime::EscapeRichText(address.substr(0, 6) + "\u2026" +
                                            address.substr(address.size() - 4)) +
                    "</size>";
        _parts.walletName->SetText(text);
        _parts.walletName->Object().SetActive(true);
    };
    if (!sprite.empty()) {
        show(sprite);
        return;
    }
    const std::string id = Prefs::GetString(MetamaskController::SelectedWalletIDKey, "");
    if (id.empty()) {
        show("wallet_generic");
        return;
    }
    RemoteImages::Load(ChooseWalletItem::RegistryLogoURL(id),
                       Guard([this, show](const std::string& error, const Runtime::ImageHandle& image) {
                           if (!image) Log("wallet logo not loaded: " + error);
                           // Kept in the screen so that the handle outlives this callback while
                           // its sprite is on show.
                           _walletLogo = image;
                           show(image ? image->Sprite() : std::string("wallet_generic"));
                       }));
}

// The chooser needs the wallet registry, which is loaded on the first use and taken from the
// client afterwards. Does nothing while a wallet is linked.
void WalletScreen::TryShowChooser() {
    if (Events::IsWalletConnected.AskOr(false)) return;
    Platform::WalletConnectClient* client = Platform::GetWalletConnect();
    if (!client) {
        Log("no WalletConnect client: the wallet chooser cannot be shown", LogLevel::Warning);
        return;
    }
    if (!client->SupportedWallets().empty()) {
        ShowChooser();
        return;
    }
    TorvanCommon::ShowLoading();
    client->LoadWalletRegistry(Guard([this](bool loaded) {
        // Comes before the result is looked at, so the loading cover goes away after a failure
        // too.
        TorvanCommon::HideLoading();
        if (!loaded) {
            Log("the wallet registry could not be loaded", LogLevel::Warning);
            SetActive(_parts.connectionErrorPopup, true);
            return;
        }
        ShowChooser();
    }));
}

// Offers the apps in the order the hub lists them, each replaced by its full registry entry. Names
// the registry does not have are dropped, and if none is left the error popup is shown instead of
// an empty list.
void WalletScreen::ShowChooser() {
    Platform::WalletConnectClient* client = Platform::GetWalletConnect();
    if (!client || !_parts.chooseWalletPopup) return;
    const std::map<std::string, WalletApp> supported = client->SupportedWallets();
    std::vector<WalletApp> offered;
    for (const std::string& name : Events::GetAvailableWallets.AskOr({})) {
        // The search goes by the entry's name, not by the key of the map.
        auto found = std::find_if(supported.begin(), supported.end(),
                                  [&name](const auto& entry) { return entry.second.name == name; });
        if (found != supported.end()) offered.push_back(found->second);
    }
    if (offered.empty()) {
        Log("none of the wallet apps offered is in the registry", LogLevel::Warning);
        SetActive(_parts.connectionErrorPopup, true);
        return;
    }
    // Shown before it is filled, so that new entries find themselves active and start their logo
    // downloads from SetInfo.
    _parts.chooseWalletPopup->Object().SetActive(true);
    _parts.chooseWalletPopup->SetInfo(offered);
}

// ---- the NFT select screen -----------------------------------------------------------------------

void ChooseNFTItem::setInfo(NFTSelect* popup, const ValidNFT& nft) {
    AddAction(
        _parts.selectButton, [this] { Select(); }, true);
    _selectPopup = popup;
    // Until this is set, OnEnable has nothing to ask for, so merely creating the entry sends no
    // request.
    _nft = nft;
    _nftID = nft.id;
    SetText(_parts.idText, Runtime::EscapeRichText(nft.id));
    SetText(_parts.bonusText, Multiplier(nft.multiplier) + "X BONUS");
    // An entry filled while hidden leaves the request to OnEnable.
    if (Object().ActiveInHierarchy()) RequestImage(true);
}

void ChooseNFTItem::OnEnable() {
    if (_nft) RequestImage(false);
}

// Needs _nft to be set, as it is read unchecked; setInfo fills it before calling and OnEnable
// tests it. If no picture comes, the icon keeps what it showed.
void ChooseNFTItem::RequestImage(bool showLoading) {
    if (showLoading) SetActive(_parts.loadingIcon, true);
    const bool sent = Events::GetNFTSprite(_nft->image, Guard([this](const Runtime::ImageHandle& image) {
                                               if (image) {
                                                   _image = image;
                                                   if (_parts.nftIcon)
                                                       _parts.nftIcon->SetSprite(image->Sprite());
                                               }
                                               SetActive(_parts.loadingIcon, false);
                                           }));
    if (!sent) SetActive(_parts.loadingIcon, false);
}

// A second click on the chosen NFT does nothing. The fade back to full brightness undoes an
// earlier fadeOut.
void ChooseNFTItem::Select() {
    if (_selected) return;
    _selected = true;
    SetActive(_parts.outline, true);
    if (_parts.canvasGroup) Runtime::Tweens::Fade(*_parts.canvasGroup, 1.0f, kItemFade);
    if (_selectPopup) _selectPopup->NFTSelected(this);
}

// Removes only the outline; the dimming is left to fadeOut, which NFTSelected calls for the
// entries with another id.
void ChooseNFTItem::Deselect() {
    if (!_selected) return;
    _selected = false;
    SetActive(_parts.outline, false);
}

void ChooseNFTItem::fadeOut() {
    if (_parts.canvasGroup) Runtime::Tweens::Fade(*_parts.canvasGroup, 0.5f, kItemFade);
}

void NFTSelect::Awake() {
    AddAction(
        _parts.applyBtn, [this] { Apply(); }, true);
    AddAction(
        _parts.closeBtn, [] { Event::Transition::HideNFTSelect(); }, true);
}

// Starts a new list with nothing chosen, so the apply button stays off until a click. Unlike the
// wallet chooser, no earlier choice is restored.
void NFTSelect::setInfo(const std::vector<ValidNFT>& nfts) {
    if (_parts.applyBtn) _parts.applyBtn->SetInteractable(false);
    // Points at an entry that is about to be destroyed, so it is cleared first.
    selectedNFT = nullptr;
    ClearChildren(_parts.nftContainer);
    NFTItems.clear();
    for (const ValidNFT& nft : nfts) {
        if (auto* item = MakeItem<ChooseNFTItem>(_parts.nftPrefab, _parts.nftContainer)) {
            NFTItems.push_back(item);
            item->setInfo(this, nft);
        }
    }
}

void NFTSelect::NFTSelected(ChooseNFTItem* item) {
    // Only the previous choice can carry an outline, so it alone is deselected, while the loop
    // below dims all the others.
    if (selectedNFT && selectedNFT != item) selectedNFT->Deselect();
    selectedNFT = item;
    if (_parts.applyBtn) _parts.applyBtn->SetInteractable(true);
    for (ChooseNFTItem* other : NFTItems)
        if (other->nftID() != item->nftID()) other->fadeOut();
}

// Sends only the NFT's id and then closes the screen.
void NFTSelect::Apply() {
    if (!selectedNFT) return;
    Events::NFTSelected(selectedNFT->nftID());
    Event::Transition::HideNFTSelect();
}

// ---- the cash-out views ----------------------------------------------------------------------------

void NFTCashoutBreakdownElement::SetText(double number) {
    if (_value) _value->SetText(FormatNumber(_format, number));
}

void NFTCashoutBreakdownElement::SetText(const std::string& text) {
    if (_value) _value->SetText(text);
}

void NFTCashoutBreakdown::Start() {
    AddAction(
        _parts.closeButton, [this] { Object().SetActive(false); }, true);
    // Accepting does the same as closing: the popup only informs and sends nothing.
    AddAction(
        _parts.acceptButton, [this] { Object().SetActive(false); }, true);
    Listen(Events::UpdateUI, [this](const OptNFTInfo& info) { UpdateUI(info); });
}

void NFTCashoutBreakdown::OnEnable() {
    UpdateUI(TorvanWalletController::LastNFTResponse);
}

// Without info or its breakdown, the amounts come from a default-made breakdown, so figures of an
// earlier answer do not stay on show.
void NFTCashoutBreakdown::UpdateUI(const OptNFTInfo& info) {
    const NFTCashoutBreakdown_t breakdown =
        info && info->cashoutBreakdown ? *info->cashoutBreakdown : NFTCashoutBreakdown_t{};
    // Requires info as well as the kind, because the guild's name is read from it below.
    const bool guild = info && Events::GetNFTType.AskOr(NFT_Type::Personal) == NFT_Type::Guild;
    SetActive(_parts.guildPanel, guild);
    SetActive(_parts.guildTakePanel, guild);
    if (_parts.nftConnectedBase) _parts.nftConnectedBase->SetText(breakdown.nftConnectedEarnings.base);
    if (_parts.nftConnectedBonus) _parts.nftConnectedBonus->SetText(breakdown.nftConnectedEarnings.bonus);
    if (guild) {
        if (_parts.guildName) _parts.guildName->SetText(Runtime::EscapeRichText(info->partnerName));
        // The split is a fraction and the line shows a percentage: 0.125 becomes 12.5.
        if (_parts.guildCut) _parts.guildCut->SetText(breakdown.withdrawAmounts.split.partner * 100.0);
        if (_parts.totalGuildTake) _parts.totalGuildTake->SetText(breakdown.withdrawAmounts.partner);
    }
    if (_parts.nftDisconnectedEarnings)
        _parts.nftDisconnectedEarnings->SetText(breakdown.nftDisconnectedAmount);
    // The panel for earnings made without a linked NFT appears only when there are some.
    SetActive(_parts.additionalEarningsPanel, breakdown.nftDisconnectedAmount > 0);
    if (_parts.totalUserTake) _parts.totalUserTake->SetText(breakdown.withdrawAmounts.user);
}

void NFTWithdrawContext::OnEnable() {
    if (TorvanWalletController::LastNFTResponse) Refresh(TorvanWalletController::LastNFTResponse);
    _onUpdate = Events::UpdateUI.Connect([this](const OptNFTInfo& info) { Refresh(info); });
}

void NFTWithdrawContext::OnDisable() {
    _onUpdate.Disconnect();
}

// Switches between two layouts: a guild NFT shows the total earned and the guild's take, another
// shows base earnings and the NFT bonus. Empty info changes nothing, so the last figures stay,
// unlike in the breakdown popup.
void NFTWithdrawContext::Refresh(const OptNFTInfo& info) {
    if (!info) return;
    const NFTCashoutBreakdown_t breakdown = info->cashoutBreakdown.value_or(NFTCashoutBreakdown_t{});
    const bool guild = Events::GetNFTType.AskOr(NFT_Type::Personal) == NFT_Type::Guild;
    SetActive(_parts.baseEarningsElement, !guild);
    SetActive(_parts.nftEarningsElement, !guild);
    SetActive(_parts.totalEarnedElement, guild);
    SetActive(_parts.guildTakeElement, guild);
    if (guild) {
        SetText(_parts.totalEarnedText, FormatNumber(_parts.breakdownFormat, info->currentTotalAmount));
        // With a split of 0.2 and a guild named "Owls", the shipped format gives "Owls Take
        // (-20%)".
        SetText(_parts.guildTakeLabel, FormatGuildTake(_parts.guildTakeFormat, info->partnerName,
                                                       breakdown.withdrawAmounts.split.partner * 100.0));
        SetText(_parts.guildTakeText,
                FormatNumber(_parts.breakdownFormat, breakdown.withdrawAmounts.partner));
    } else {
        SetText(_parts.baseEarningsText, FormatNumber(_parts.breakdownFormat, breakdown.totalBaseAmount));
        SetText(_parts.nftEarningsText,
                FormatNumber(_parts.breakdownFormat, breakdown.nftConnectedEarnings.bonus));
    }
    // In both layouts the last line is what the player receives.
    SetText(_parts.totalText, FormatNumber(_parts.totalFormat, breakdown.withdrawAmounts.user));
}

}  // namespace Torvan::Wallet::NFT
