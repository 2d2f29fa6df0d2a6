/*
 * Lets the wallet's NFT screens be put together from scene objects made elsewhere: the larger
 * components take a Parts struct of pointers, null by default, and do not own what these point at.
 * The two choosers work alike: a popup copies its template once per entry and keeps the list, and
 * each entry holds a pointer back through which it reports being selected. An entry has nothing to
 * show until it is given its info, and filling a popup again replaces all its entries, so pointers
 * taken from Items or Selected do not outlast the next call.
 */
#pragma once
// The NFT screens: the NFT wallet screen with its wallet chooser and connection error popup,
// the NFT select screen, the NFT and guild tiles, and the two cash-out views of the withdraw
// screen (the NFT earning context and the cash-out breakdown popup). They read the NFT state
// from the NFT hub and the wallet's last NFT answer; none calls the backend itself.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nft/Events.h"
#include "runtime/Hub.h"
#include "runtime/Images.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"
#include "wallet/screens/NFTScreenSlots.h"

namespace Runtime {
// Names are enough here, as this header only holds pointers to these types.
class Button;
class FadingGroup;
class Image;
class Text;
}  // namespace Runtime

namespace Torvan::Wallet::NFT {

// An icon with a label beside it.
class IconAndText : public Runtime::Component {
public:
    // Either pointer may be null; the matching setter then does nothing.
    IconAndText(Runtime::Image* image, Runtime::Text* text) : _image(image), _text(text) {}
    void SetSprite(const std::string& sprite);
    void SetText(const std::string& text);
    Runtime::Image* GetImage() const { return _image; }
    Runtime::Text* GetText() const { return _text; }

private:
    Runtime::Image* _image;
    Runtime::Text* _text;
};

// The NFT or guild tile: a picture, a verified or not-linked mark and a line under it.
class NFTDisplay : public Runtime::Component {
public:
    struct Parts {
        Runtime::GameObject* verifiedStatus = nullptr;
        Runtime::GameObject* notConnectedStatus = nullptr;
        Runtime::Image* logo = nullptr;
        Runtime::GameObject* loadingIcon = nullptr;
        Runtime::Text* bottomText = nullptr;
        // Shown when there is no address, while a picture loads and when loading fails.
        std::string defaultLogo = "nft_default";
    };
    explicit NFTDisplay(Parts parts) : _parts(std::move(parts)) {}

    // An empty imageURL brings the default logo back. The text is set as given, so a name typed by
    // somebody must be escaped by the caller.
    void updateUI(bool connected, const std::string& imageURL, const std::string& text);
    // The logo's current sprite, or an empty string when the tile has no logo.
    const std::string& ShownSprite() const;
    const Parts& GetParts() const { return _parts; }

protected:
    void OnEnable() override;

private:
    void Fetch();
    void OnImage(const Runtime::ImageHandle& image);

    Parts _parts;
    Runtime::ImageHandle _currentLogo;
    // The picture wanted, recorded even while the tile is hidden.
    std::string _imageURL;
    // Fetch compares this with _imageURL and skips the request when they match and a logo is held.
    std::string _currentLogoUrl;
};

// The popup's button only hides it; a new attempt has to be started from the wallet screen.
class NFTConnectionError : public Runtime::Component {
public:
    explicit NFTConnectionError(Runtime::Button* continueButton) : _continueButton(continueButton) {}

protected:
    void Awake() override;

private:
    Runtime::Button* _continueButton;
};

class ChooseWallet;

// One app in the wallet chooser. It does not enforce a single choice itself; the popup does that
// by deselecting the others.
class ChooseWalletItem : public Runtime::Component {
public:
    struct Parts {
        Runtime::GameObject* selected = nullptr;
        Runtime::FadingGroup* canvasGroup = nullptr;
        Runtime::Text* nameText = nullptr;
        Runtime::Image* logo = nullptr;
        Runtime::GameObject* loadingIcon = nullptr;
        Runtime::Button* button = nullptr;
    };
    // The registry's base address; a logo is it, "/logo/lg/", the registry id and ".jpeg".
    static inline std::string RegistryBase = "https://registry.walletconnect.org";
    // Static because the wallet screen uses it too, for the logo of the app already linked.
    static std::string RegistryLogoURL(const std::string& id);

    explicit ChooseWalletItem(Parts parts) : _parts(parts) {}

    void SetInfo(ChooseWallet* popup, const WalletApp& entry);
    void Select();
    void Deselect();
    // The name as received, without the escaping used for the label, so it can be compared with
    // the saved choice and the list's entries.
    const std::string& Name() const { return _name; }
    bool IsSelected() const { return _isSelected; }
    const Parts& GetParts() const { return _parts; }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void DownloadLogo();

    Parts _parts;
    std::string _name;
    // Stays empty when the hub supplied a logo, which marks the entry as needing no download.
    std::string _id;
    bool _isSelected = false;
    // Holds a downloaded logo only, so it is also null for an entry whose logo came from the hub.
    Runtime::ImageHandle _sprite;
    // Null until SetInfo; Select then changes only the entry itself.
    ChooseWallet* _chooseWalletPopup = nullptr;
};

// The wallet app list with at most one choice. Closing it sends nothing; only Connect passes the
// choice on.
class ChooseWallet : public Runtime::Component {
public:
    struct Parts {
        Runtime::GameObject* itemsContainer = nullptr;
        Runtime::Template<> walletItemPrefab;
        Runtime::Button* connectBtn = nullptr;
        Runtime::Button* closeBtn = nullptr;
    };
    explicit ChooseWallet(Parts parts) : _parts(std::move(parts)) {}

    // Call it each time the popup is opened: it rebuilds the entries and selects the app saved
    // from last time, if that is offered.
    void SetInfo(const std::vector<WalletApp>& wallets);
    // Meant for the entries, which call it from Select after marking themselves.
    void WalletSelected(ChooseWalletItem* item);
    void Connect();
    const std::vector<ChooseWalletItem*>& Items() const { return _walletItems; }
    ChooseWalletItem* Selected() const { return _selectedWallet; }

protected:
    void Awake() override;

private:
    Parts _parts;
    // One of _walletItems, or null while nothing is chosen.
    ChooseWalletItem* _selectedWallet = nullptr;
    std::vector<ChooseWalletItem*> _walletItems;
    // The full entries behind the list, from which Connect takes the one to send.
    std::vector<WalletApp> _walletsList;
};

// The screen where a wallet app is linked or unlinked. It never changes the link itself: it sends
// events and redraws when the hub reports back.
class WalletScreen : public NFTWalletScreenSlot {
public:
    // The tiles' lines while no NFT is verified.
    static constexpr const char* NoNftText = "No NFT linked";
    static constexpr const char* NoGuildText = "No guild";

    struct Parts {
        Runtime::Button* connectButton = nullptr;
        Runtime::Button* disconnectButton = nullptr;
        Runtime::Button* switchNFTButton = nullptr;
        Runtime::Button* closeButton = nullptr;
        Runtime::GameObject* connectedCTAState = nullptr;
        Runtime::GameObject* disconnectedCTAState = nullptr;
        Runtime::GameObject* loadingContainer = nullptr;
        NFTDisplay* nftDisplay = nullptr;
        NFTDisplay* guildDisplay = nullptr;
        Runtime::Text* mainText = nullptr;
        IconAndText* walletName = nullptr;
        ChooseWallet* chooseWalletPopup = nullptr;
        Runtime::GameObject* connectionErrorPopup = nullptr;
    };
    explicit WalletScreen(Parts parts) : _parts(parts) {}

    void Refresh(const OptNFTInfo& info);
    // Shows the chooser, loading the registry first if needed; without a WalletConnect client or
    // with a wallet already linked it does nothing visible.
    void TryShowChooser();
    const Parts& GetParts() const { return _parts; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ShowWalletName();
    void ShowChooser();
    void ShowBusy(bool busy);
    void PlaceDisconnect(bool besideSwitch);

    Parts _parts;
    // Made in OnEnable and dropped in OnDisable, so a hidden screen does not react to events.
    Runtime::Connection _onUpdate, _onRefresh, _onConnect, _onError;
    Runtime::ImageHandle _walletLogo;
    // The disconnect button's x from the layout; empty until the button is placed for the first
    // time.
    std::optional<float> _disconnectX;
};

class NFTSelect;

// One NFT in the select screen. Being deselected and being dimmed are separate steps here, unlike
// in the wallet chooser's entries.
class ChooseNFTItem : public Runtime::Component {
public:
    struct Parts {
        Runtime::Button* selectButton = nullptr;
        Runtime::Image* nftIcon = nullptr;
        Runtime::Text* idText = nullptr;
        Runtime::Text* bonusText = nullptr;
        Runtime::GameObject* outline = nullptr;
        Runtime::FadingGroup* canvasGroup = nullptr;
        Runtime::GameObject* loadingIcon = nullptr;
    };
    explicit ChooseNFTItem(Parts parts) : _parts(parts) {}

    void setInfo(NFTSelect* popup, const ValidNFT& nft);
    void Select();
    void Deselect();
    void fadeOut();
    const std::string& nftID() const { return _nftID; }
    bool IsSelected() const { return _selected; }
    const Parts& GetParts() const { return _parts; }

protected:
    void OnEnable() override;

private:
    void RequestImage(bool showLoading);

    Parts _parts;
    // Kept apart from _nft so that nftID can return a reference even before setInfo, when it is
    // empty.
    std::string _nftID;
    NFTSelect* _selectPopup = nullptr;
    std::optional<ValidNFT> _nft;
    // Lets Select and Deselect ignore repeated calls.
    bool _selected = false;
    Runtime::ImageHandle _image;
};

// The list of NFTs to choose from. A click only marks the choice; the id goes out when Apply is
// called, and closing the screen sends nothing.
class NFTSelect : public NFTSelectSlot {
public:
    struct Parts {
        Runtime::GameObject* nftContainer = nullptr;
        Runtime::Template<> nftPrefab;
        Runtime::Button* applyBtn = nullptr;
        Runtime::Button* closeBtn = nullptr;
    };
    explicit NFTSelect(Parts parts) : _parts(std::move(parts)) {}

    void setInfo(const std::vector<ValidNFT>& nfts) override;
    void NFTSelected(ChooseNFTItem* item);
    void Apply();
    const std::vector<ChooseNFTItem*>& Items() const { return NFTItems; }
    ChooseNFTItem* Selected() const { return selectedNFT; }

protected:
    void Awake() override;

private:
    Parts _parts;
    // One of NFTItems, or null while nothing is chosen.
    ChooseNFTItem* selectedNFT = nullptr;
    std::vector<ChooseNFTItem*> NFTItems;
};

// One value of the cash-out breakdown: a number in its format, or a text as it is.
class NFTCashoutBreakdownElement : public Runtime::Component {
public:
    // The default format groups thousands and shows up to two decimals: 1234.5 reads "1,234.5".
    explicit NFTCashoutBreakdownElement(Runtime::Text* value, std::string format = "{0:#,##0.##}")
        : _value(value), _format(std::move(format)) {}
    void SetText(double number);
    void SetText(const std::string& text);
    Runtime::Text* Value() const { return _value; }

private:
    Runtime::Text* _value;
    std::string _format;
};

// The popup that splits a cash-out into earnings with and without a linked NFT, the guild's share
// and the player's. The guild panels appear only for a guild NFT.
class NFTCashoutBreakdown : public Runtime::Component {
public:
    struct Parts {
        Runtime::Button* closeButton = nullptr;
        Runtime::Button* acceptButton = nullptr;
        NFTCashoutBreakdownElement* nftConnectedBase = nullptr;
        NFTCashoutBreakdownElement* nftConnectedBonus = nullptr;
        NFTCashoutBreakdownElement* guildName = nullptr;
        NFTCashoutBreakdownElement* guildCut = nullptr;
        NFTCashoutBreakdownElement* nftDisconnectedEarnings = nullptr;
        NFTCashoutBreakdownElement* totalGuildTake = nullptr;
        NFTCashoutBreakdownElement* totalUserTake = nullptr;
        Runtime::GameObject* guildPanel = nullptr;
        Runtime::GameObject* guildTakePanel = nullptr;
        Runtime::GameObject* additionalEarningsPanel = nullptr;
    };
    explicit NFTCashoutBreakdown(Parts parts) : _parts(parts) {}

    void UpdateUI(const OptNFTInfo& info);
    const Parts& GetParts() const { return _parts; }

protected:
    void Start() override;
    void OnEnable() override;

private:
    Parts _parts;
};

// The short form of the same split, placed in the withdraw screen. Both layouts share totalText,
// and Refresh shows one set of rows while hiding the other.
class NFTWithdrawContext : public Runtime::Component {
public:
    struct Parts {
        Runtime::Text* baseEarningsText = nullptr;
        Runtime::Text* totalEarnedText = nullptr;
        Runtime::Text* nftEarningsText = nullptr;
        Runtime::Text* guildTakeLabel = nullptr;
        Runtime::Text* guildTakeText = nullptr;
        Runtime::Text* totalText = nullptr;
        Runtime::GameObject* baseEarningsElement = nullptr;
        Runtime::GameObject* totalEarnedElement = nullptr;
        Runtime::GameObject* nftEarningsElement = nullptr;
        Runtime::GameObject* guildTakeElement = nullptr;
        // Used for every amount except the total, which has its own format with a coin picture
        // from the text's markup.
        std::string breakdownFormat = "{0:#,##0.##}";
        std::string totalFormat = "<sprite=coin> {0}";
        std::string guildTakeFormat = "{0} Take (-{1}%)";
    };
    explicit NFTWithdrawContext(Parts parts) : _parts(std::move(parts)) {}

    void Refresh(const OptNFTInfo& info);
    const Parts& GetParts() const { return _parts; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Parts _parts;
    Runtime::Connection _onUpdate;
};

// "{0} Take (-{1}%)" with a name (shown as typed) and a percentage.
std::string FormatGuildTake(const std::string& format, const std::string& name, double percent);

}  // namespace Torvan::Wallet::NFT
