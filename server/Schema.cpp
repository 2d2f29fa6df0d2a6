/*
 * Supplies the database schema as an ordered list of numbered steps for a caller to execute;
 * nothing here touches a database. Each step carries a description and two scripts that build the
 * same tables, the first in SQLite's dialect and the second in PostgreSQL's. Step 1 creates the
 * base tables, and step 2 alters and indexes some of them, so the steps must be applied in
 * ascending order. The steps also carry rules that the database itself enforces, through primary
 * keys and unique indexes.
 */
#include "server/Schema.h"

namespace Torvan::Server {

// A change to one script of a step needs its counterpart in the other. The types differ for a
// reason: SQLite's INTEGER holds 64 bits, but PostgreSQL's holds 32 and ends at 2147483647, far
// below a millisecond time such as 1700000000000, hence BIGINT. Likewise PostgreSQL's REAL is
// single precision, hence DOUBLE PRECISION. The CREATE statements tolerate a repeat, but ADD
// COLUMN in step 2 fails if the column is already there, so the caller has to apply that step
// exactly once per database.
const std::vector<Migration>& Migrations() {
    // Keys carry several rules: referral_uses holds one row per user, win_proofs one per digest,
    // ad_revenue one per player and day. In step 2 the UPDATE picks the player with the lowest
    // created_ms, then the lowest uid: for players c at 100, b at 200 and a at 200, the identity
    // gets c; without c it would get a. An identity without players keeps NULL, which the unique
    // index allows many times. The index cannot meet duplicates from the UPDATE, because uid is
    // the primary key of players and each row names one identity.
    static const std::vector<Migration> kMigrations = {
        {1, "identities, credentials, players, ledger, payouts, referrals, jackpots, messages, events",
         R"sql(
CREATE TABLE IF NOT EXISTS identities(
  identity_id TEXT PRIMARY KEY, pool_id TEXT NOT NULL, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS credentials(
  access_key_id TEXT PRIMARY KEY, secret_key TEXT NOT NULL, session_token TEXT NOT NULL,
  identity_id TEXT NOT NULL, expiration_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS players(
  uid TEXT PRIMARY KEY, identity_id TEXT NOT NULL, db_id TEXT NOT NULL UNIQUE,
  referral_code TEXT NOT NULL UNIQUE, level_reached INTEGER NOT NULL DEFAULT 1,
  next_win_ms INTEGER NOT NULL DEFAULT 0, next_jackpot_ms INTEGER NOT NULL DEFAULT 0,
  balance INTEGER NOT NULL DEFAULT 0, win_day INTEGER NOT NULL DEFAULT -1,
  won_today INTEGER NOT NULL DEFAULT 0, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ledger(
  id INTEGER PRIMARY KEY, uid TEXT NOT NULL, amount INTEGER NOT NULL,
  kind TEXT NOT NULL, day INTEGER NOT NULL, ref TEXT, created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_uid ON ledger(uid);
CREATE TABLE IF NOT EXISTS ad_revenue(
  uid TEXT NOT NULL, day INTEGER NOT NULL, revenue REAL NOT NULL, PRIMARY KEY(uid, day));
CREATE TABLE IF NOT EXISTS payouts(
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, account TEXT NOT NULL,
  zebedee INTEGER NOT NULL, amount INTEGER NOT NULL, provider TEXT NOT NULL,
  provider_ref TEXT, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS referral_uses(
  user_uid TEXT PRIMARY KEY, owner_uid TEXT NOT NULL, code TEXT NOT NULL,
  owner_reward INTEGER NOT NULL, owner_paid INTEGER NOT NULL DEFAULT 0, created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS referral_owner ON referral_uses(owner_uid, owner_paid);
CREATE TABLE IF NOT EXISTS jackpot_wins(
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, jackpot_name TEXT NOT NULL,
  amount INTEGER NOT NULL, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS message_state(
  uid TEXT NOT NULL, guid TEXT NOT NULL, seen INTEGER NOT NULL DEFAULT 0,
  clicked INTEGER NOT NULL DEFAULT 0, reward_claimed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(uid, guid));
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, dbid TEXT, game_name TEXT, session_id TEXT,
  version TEXT, location TEXT, description TEXT, description2 TEXT, description3 TEXT,
  number1 REAL, number2 REAL, country TEXT, data TEXT NOT NULL, received_ms INTEGER NOT NULL)
)sql",
         R"sql(
CREATE TABLE IF NOT EXISTS identities(
  identity_id TEXT PRIMARY KEY, pool_id TEXT NOT NULL, created_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS credentials(
  access_key_id TEXT PRIMARY KEY, secret_key TEXT NOT NULL, session_token TEXT NOT NULL,
  identity_id TEXT NOT NULL, expiration_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS players(
  uid TEXT PRIMARY KEY, identity_id TEXT NOT NULL, db_id TEXT NOT NULL UNIQUE,
  referral_code TEXT NOT NULL UNIQUE, level_reached BIGINT NOT NULL DEFAULT 1,
  next_win_ms BIGINT NOT NULL DEFAULT 0, next_jackpot_ms BIGINT NOT NULL DEFAULT 0,
  balance BIGINT NOT NULL DEFAULT 0, win_day BIGINT NOT NULL DEFAULT -1,
  won_today BIGINT NOT NULL DEFAULT 0, created_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS ledger(
  id BIGSERIAL PRIMARY KEY, uid TEXT NOT NULL, amount BIGINT NOT NULL,
  kind TEXT NOT NULL, day BIGINT NOT NULL, ref TEXT, created_ms BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_uid ON ledger(uid);
CREATE TABLE IF NOT EXISTS ad_revenue(
  uid TEXT NOT NULL, day BIGINT NOT NULL, revenue DOUBLE PRECISION NOT NULL, PRIMARY KEY(uid, day));
CREATE TABLE IF NOT EXISTS payouts(
  id BIGSERIAL PRIMARY KEY, uid TEXT NOT NULL, account TEXT NOT NULL,
  zebedee BIGINT NOT NULL, amount BIGINT NOT NULL, provider TEXT NOT NULL,
  provider_ref TEXT, created_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS referral_uses(
  user_uid TEXT PRIMARY KEY, owner_uid TEXT NOT NULL, code TEXT NOT NULL,
  owner_reward BIGINT NOT NULL, owner_paid BIGINT NOT NULL DEFAULT 0, created_ms BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS referral_owner ON referral_uses(owner_uid, owner_paid);
CREATE TABLE IF NOT EXISTS jackpot_wins(
  id BIGSERIAL PRIMARY KEY, uid TEXT NOT NULL, jackpot_name TEXT NOT NULL,
  amount BIGINT NOT NULL, created_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS message_state(
  uid TEXT NOT NULL, guid TEXT NOT NULL, seen BIGINT NOT NULL DEFAULT 0,
  clicked BIGINT NOT NULL DEFAULT 0, reward_claimed BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY(uid, guid));
CREATE TABLE IF NOT EXISTS events(
  id BIGSERIAL PRIMARY KEY, uid TEXT, dbid TEXT, game_name TEXT, session_id TEXT,
  version TEXT, location TEXT, description TEXT, description2 TEXT, description3 TEXT,
  number1 DOUBLE PRECISION, number2 DOUBLE PRECISION, country TEXT, data TEXT NOT NULL,
  received_ms BIGINT NOT NULL)
)sql"},
        {2,
         "one UID per identity, identity creation counted per address, win proofs, the jackpot feed "
         "index",
         // Each identity is bound to the first UID it created; identities that already hold several
         // keep the oldest.
         R"sql(
ALTER TABLE identities ADD COLUMN uid TEXT;
ALTER TABLE identities ADD COLUMN created_by TEXT;
UPDATE identities SET uid = (SELECT p.uid FROM players p WHERE p.identity_id = identities.identity_id
  ORDER BY p.created_ms, p.uid LIMIT 1);
CREATE UNIQUE INDEX IF NOT EXISTS identities_uid ON identities(uid);
CREATE INDEX IF NOT EXISTS players_identity ON players(identity_id);
CREATE INDEX IF NOT EXISTS credentials_expiration ON credentials(expiration_ms);
CREATE TABLE IF NOT EXISTS rate_counts(
  key TEXT NOT NULL, window_start INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(key, window_start));
CREATE TABLE IF NOT EXISTS win_proofs(
  digest TEXT PRIMARY KEY, uid TEXT NOT NULL, level INTEGER NOT NULL, created_ms INTEGER NOT NULL)
)sql",
         R"sql(
ALTER TABLE identities ADD COLUMN uid TEXT;
ALTER TABLE identities ADD COLUMN created_by TEXT;
UPDATE identities SET uid = (SELECT p.uid FROM players p WHERE p.identity_id = identities.identity_id
  ORDER BY p.created_ms, p.uid LIMIT 1);
CREATE UNIQUE INDEX IF NOT EXISTS identities_uid ON identities(uid);
CREATE INDEX IF NOT EXISTS players_identity ON players(identity_id);
CREATE INDEX IF NOT EXISTS credentials_expiration ON credentials(expiration_ms);
CREATE TABLE IF NOT EXISTS rate_counts(
  key TEXT NOT NULL, window_start BIGINT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY(key, window_start));
CREATE TABLE IF NOT EXISTS win_proofs(
  digest TEXT PRIMARY KEY, uid TEXT NOT NULL, level BIGINT NOT NULL, created_ms BIGINT NOT NULL)
)sql"},
    };
    // The list is built on the first call, which C++ makes thread-safe for a function-local
    // static, and lives until the program ends. Callers may therefore keep the reference, and all
    // of them share the same constant list.
    return kMigrations;
}

}  // namespace Torvan::Server
