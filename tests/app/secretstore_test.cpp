/*
 * Checks the in-memory secret store, the opening of a keyring-backed store with its fallback, and
 * the masking of secrets for display.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platform/secretstore.h"

using namespace mirvek;

TEST(SecretStore, MemoryStoreReadsWhatWasWritten)
{
    MemorySecretStore store;
    // Starts non-empty to prove that reading an unknown name succeeds and clears the output,
    // leaving no old value behind.
    QString value = QStringLiteral("stale");
    EXPECT_TRUE(store.read(QStringLiteral("TankyuPass"), &value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_TRUE(store.write(QStringLiteral("TankyuPass"), QStringLiteral("p@ss")));
    EXPECT_TRUE(store.read(QStringLiteral("TankyuPass"), &value));
    EXPECT_EQ(value, QStringLiteral("p@ss"));
    // Writing an empty value makes the name read as if it had never been stored.
    EXPECT_TRUE(store.write(QStringLiteral("TankyuPass"), QString()));
    EXPECT_TRUE(store.read(QStringLiteral("TankyuPass"), &value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(store.isPersistent());
}

TEST(SecretStore, AskingForTheKeyringAnswersQuickly)
{
    // This machine runs no keyring service; the store must notice within seconds.
    QElapsedTimer clock;
    clock.start();
    QString notice, warning;
    std::unique_ptr<SecretStore> store = openSecretStore(SecretStoreChoice::Keyring, &notice, &warning);
    ASSERT_TRUE(store);
    EXPECT_LT(clock.elapsed(), 5000);
    // Either outcome passes, but the warning must match it: present when secrets last only as long
    // as the memory store, empty when they persist.
    if (!store->isPersistent())
        EXPECT_EQ(warning, memorySecretStoreWarning());
    else
        EXPECT_TRUE(warning.isEmpty());
    EXPECT_FALSE(notice.isEmpty());
}

TEST(SecretStore, MaskHidesEveryCharacter)
{
    EXPECT_EQ(maskSecret(QStringLiteral("1234")), QStringLiteral("****"));
    EXPECT_EQ(maskSecret(QString()), QString());
}
