#include "platform/secretstore.h"

namespace mirvek {

QString MemorySecretStore::backendName() const
{
    return QStringLiteral("メモリ");
}

bool MemorySecretStore::read(const QString &name, QString *value, QString *error)
{
    Q_UNUSED(error);
    if (value)
        *value = m_values.value(name);
    return true;
}

bool MemorySecretStore::write(const QString &name, const QString &value, QString *error)
{
    Q_UNUSED(error);
    if (value.isEmpty())
        m_values.remove(name);
    else
        m_values.insert(name, value);
    return true;
}

QString maskSecret(const QString &secret)
{
    return QString(secret.size(), QLatin1Char('*'));
}

QString memorySecretStoreWarning()
{
    return QStringLiteral("認証情報の保存先（キーリング）が使えないため、ID・パスワード・暗証番号は"
                          "この起動の間だけメモリに保持されます。");
}

#ifndef MIRVEK_HAVE_KEYCHAIN
std::unique_ptr<SecretStore> openSecretStore(QString *warning)
{
    if (warning)
        *warning = memorySecretStoreWarning();
    return std::make_unique<MemorySecretStore>();
}
#endif

} // namespace mirvek
