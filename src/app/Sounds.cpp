#include "app/Sounds.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include "framework/Debug.h"
#include "game/match/Sound.h"

namespace App {

SoundBank::SoundBank(const std::string& folder) {
    for (const char* name : kNames) {
        QString path = QString::fromStdString(folder) + "/" + name + ".wav";
        if (!QFileInfo::exists(path)) {
            Torvan::Debug::Log("[App] The sound " + path.toStdString() + " is missing",
                               Torvan::LogLevel::Warning);
            continue;
        }
        auto effect = std::make_unique<QSoundEffect>();
        effect->setSource(QUrl::fromLocalFile(path));
        effect->setVolume(0.8f);
        QSoundEffect* raw = effect.get();
        // A press that comes while the sound still plays starts it again from the beginning;
        // switching sound off in the settings silences it at once.
        Periphery::Sound::Register(
            name,
            [raw] {
                raw->stop();
                raw->play();
            },
            [raw] { raw->stop(); });
        _effects.push_back(std::move(effect));
        _registered.emplace_back(name);
    }
}

SoundBank::~SoundBank() {
    for (const auto& name : _registered) Periphery::Sound::Unregister(name);
}

}  // namespace App
