#include "app/common/PreferenceStore.h"

namespace corvelian {

QVariant MemoryPreferenceStore::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.value(key);
}

bool MemoryPreferenceStore::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

void MemoryPreferenceStore::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    values_.insert(key, value);
}

void MemoryPreferenceStore::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    values_.remove(key);
}

QStringList MemoryPreferenceStore::keys() const {
    std::lock_guard lock(mutex_);
    return values_.keys();
}

SettingsPreferenceStore::SettingsPreferenceStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("corvelian.org"), QStringLiteral("Corvelian"))) {}

SettingsPreferenceStore::SettingsPreferenceStore(const QString& iniFilePath)
    : settings_(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat)) {}

QString SettingsPreferenceStore::fileName() const {
    std::lock_guard lock(mutex_);
    return settings_->fileName();
}

QVariant SettingsPreferenceStore::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->value(key);
}

bool SettingsPreferenceStore::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->contains(key);
}

void SettingsPreferenceStore::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    // The INI format has no empty list (it would read back as no value); an empty
    // text stands for it and reads back as an empty list.
    const bool emptyList = (value.typeId() == QMetaType::QVariantList && value.toList().isEmpty()) ||
                           (value.typeId() == QMetaType::QStringList && value.toStringList().isEmpty());
    if (emptyList) {
        settings_->setValue(key, QString());
    } else {
        settings_->setValue(key, value);
    }
    settings_->sync();
    checkWritten();
}

void SettingsPreferenceStore::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    settings_->remove(key);
    settings_->sync();
    checkWritten();
}

QStringList SettingsPreferenceStore::keys() const {
    std::lock_guard lock(mutex_);
    return settings_->allKeys();
}

QString SettingsPreferenceStore::writeError() const {
    std::lock_guard lock(mutex_);
    return writeError_;
}

void SettingsPreferenceStore::checkWritten() {
    // The settings file is written whole to a temporary file and renamed, so
    // the old one stays as it was; the error stays with the settings object.
    if (settings_->status() == QSettings::AccessError && writeError_.isEmpty())
        writeError_ = QStringLiteral("The settings file \"%1\" cannot be written.").arg(settings_->fileName());
}

}  // namespace corvelian
