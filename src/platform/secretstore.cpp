/*
 * Keeps named secrets in memory or in a JSON file of the user, and picks the store to use, trying
 * a keyring where the choice allows it. The file store holds no cached copy: a read loads the
 * whole file, and a write loads it, changes one entry and saves everything again. In the memory
 * and file stores an unknown name reads as an empty string with success, and writing an empty
 * value removes the entry. Failures come back as false with a message for the user.
 */
#include "platform/secretstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/inifile.h"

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
                          "この起動の間だけメモリに保持されます。mirvek.ini の [Platform] SecretStore=file にすると"
                          "ユーザーの設定フォルダのファイルに保存します。");
}

#ifndef MIRVEK_HAVE_KEYCHAIN
std::unique_ptr<SecretStore> openKeyringSecretStore()
{
    return nullptr;
}
#endif

// ---------------------------------------------------------------------------
// The user's file

FileSecretStore::FileSecretStore(const QString &path)
    : m_path(path)
{ }

QString FileSecretStore::backendName() const
{
    return QStringLiteral("ファイル");
}

// The generic config location carries no application name, so the mirvek folder is added here.
QString FileSecretStore::defaultPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("mirvek/secrets.json"));
}

bool FileSecretStore::load(QHash<QString, QString> *values, QString *error) const
{
    values->clear();
    QFile file(m_path);
    // A missing file is an empty store, not an error, so the first write can succeed. A file of
    // zero bytes fails to parse and is refused.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("認証情報のファイルを読めません ： %1（%2）").arg(m_path, file.errorString());
        return false;
    }
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        // Never overwrite a file we cannot read: the user's secrets may be in it.
        if (error)
            *error = QStringLiteral("認証情報のファイルが壊れています ： %1").arg(m_path);
        return false;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        values->insert(it.key(), it.value().toString());
    return true;
}

bool FileSecretStore::save(const QHash<QString, QString> &values, QString *error) const
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("認証情報のファイルに書き込めません ： %1（%2）").arg(m_path, why);
        return false;
    };
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath();
    // Only a folder created here gets owner-only permissions; one that already exists keeps its
    // own.
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("フォルダを作れません"));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

#ifdef Q_OS_UNIX
    // The temporary file is created with mode 0600 before a byte is in it, then
    // renamed over the old one, so the secrets are never readable by others.
    const QByteArray temp = QFile::encodeName(m_path + QStringLiteral(".tmp"));
    ::unlink(temp.constData());
    // The mode applies only when the file is created, which is why a leftover is unlinked first.
    // O_EXCL makes the open fail, rather than reuse the file, if another one appears in between.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    qsizetype done = 0;
    // A write may take fewer bytes than offered: 300 of 500 leaves done at 300 and the next turn
    // sends the other 200. An interrupted call is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The reason is fetched before close and unlink, as either may change errno.
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            ::unlink(temp.constData());
            return fail(why);
        }
        done += n;
    }
    // The data is forced to disk before the rename, so a crash cannot leave the real name on a
    // file with missing contents.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temp.constData());
        return fail(why);
    }
    // The temporary file lies in the same folder, so the rename replaces the old file in one step;
    // a failure leaves the old secrets in place.
    if (::rename(temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temp.constData());
        return fail(why);
    }
    return true;
#else
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no check here: QSaveFile remembers a write error and commit then returns
    // false.
    file.write(bytes);
    if (!file.commit())
        return fail(file.errorString());
    return true;
#endif
}

bool FileSecretStore::read(const QString &name, QString *value, QString *error)
{
    QHash<QString, QString> values;
    if (value)
        value->clear();
    if (!load(&values, error))
        return false;
    if (value)
        *value = values.value(name);
    return true;
}

bool FileSecretStore::write(const QString &name, const QString &value, QString *error)
{
    QHash<QString, QString> values;
    // A failed load ends the write, since saving from an empty table would wipe the other secrets.
    if (!load(&values, error))
        return false;
    if (value.isEmpty()) {
        if (!values.contains(name))
            return true; // nothing to remove: do not create the file for nothing
        values.remove(name);
    } else {
        if (values.value(name) == value && values.contains(name))
            return true;
        values.insert(name, value);
    }
    return save(values, error);
}

// ---------------------------------------------------------------------------
// Choosing the store

SecretStoreChoice readSecretStoreChoice(const QString &iniFile)
{
    IniFile ini(iniFile);
    if (!ini.load())
        return SecretStoreChoice::Auto;
    // Spaces and case are ignored, so " File " selects the file store; a missing or unknown value
    // ends as Auto.
    const QString v
        = ini.readString(QStringLiteral("Platform"), QStringLiteral("SecretStore"), QString()).trimmed().toLower();
    if (v == QLatin1String("keyring"))
        return SecretStoreChoice::Keyring;
    if (v == QLatin1String("file"))
        return SecretStoreChoice::File;
    return SecretStoreChoice::Auto;
}

// Auto tries the keyring, then the file. File goes straight to the file. Keyring never falls back
// to the file: without a keyring it gets the memory store, the one case that sets a warning.
std::unique_ptr<SecretStore> openSecretStore(SecretStoreChoice choice, QString *notice, QString *warning)
{
    if (warning)
        warning->clear();
    if (choice != SecretStoreChoice::File) {
        if (std::unique_ptr<SecretStore> keyring = openKeyringSecretStore()) {
            if (notice)
                *notice = QStringLiteral("認証情報の保存先 ： キーリング");
            return keyring;
        }
    }
    if (choice != SecretStoreChoice::Keyring) {
        // Only the path is stored at this point, so an unreadable file shows up at the first read
        // or write.
        auto file = std::make_unique<FileSecretStore>(FileSecretStore::defaultPath());
        if (notice)
            *notice = QStringLiteral("認証情報の保存先 ： ファイル %1").arg(file->path());
        return file;
    }
    if (notice)
        *notice = QStringLiteral("認証情報の保存先 ： メモリ（キーリングが応答しません）");
    if (warning)
        *warning = memorySecretStoreWarning();
    return std::make_unique<MemorySecretStore>();
}

} // namespace mirvek
