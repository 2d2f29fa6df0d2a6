/*
 * Fills the record values that depend on the device or on shared wallet state. A payload derived
 * from BaseWalletPayload takes them once, when it is constructed, so a wallet linked afterwards
 * does not show up in a payload already built.
 */
#include "wallet/WalletRecords.h"

#include "framework/Settings.h"
#include "platform/Device.h"

namespace Torvan::Wallet {

DeviceRecord DeviceRecord::FromPlatform() {
    Platform::Device& device = Platform::GetDevice();
    DeviceRecord record;
    // The desktop reports no battery: state undetermined, level unknown.
    record.batteryStatus = 0;
    record.batteryLevel = -1;
    record.deviceModel = device.Model();
    record.deviceName = device.Model();
    record.deviceType = PackageDefines::IsAndroid ? 1 : 3;
    record.deviceUniqueIdentifier = device.UniqueId();
    record.graphicsDeviceName = "";
    record.graphicsMemorySize = 0;
    // Dividing before the cast to int narrows the number only once it is small: 4294967296 bytes
    // become 4096.
    record.systemMemorySize = static_cast<int>(device.MemoryBytes() / (1024 * 1024));
    record.operatingSystem = device.OS();
    record.processorCount = device.CoreCount();
    record.processorType = device.Processor();
    return record;
}

BaseWalletPayload::BaseWalletPayload()
    : deviceInfo(Json::Write(DeviceRecord::FromPlatform())),
      walletAddress(NFT::Wallet::MetamaskWalletAddress),
      nftID(NFT::Wallet::NFT_ID) {}

const std::string& WalletLinks::LightningLinks::Link() const {
    return PackageDefines::IsAndroid ? android : ios;
}

}  // namespace Torvan::Wallet
