#include "server/store/Schema.h"

#include <stdexcept>

namespace Torvan::Server {

std::string ExpandSchema(std::string_view sql, SqlDialect dialect) {
    struct Type {
        std::string_view name, sqlite, postgresql;
    };
    static constexpr Type kTypes[] = {
        {"BIGINT", "INTEGER", "BIGINT"},
        {"DOUBLE", "REAL", "DOUBLE PRECISION"},
        {"ROWID_PK", "INTEGER PRIMARY KEY", "BIGSERIAL PRIMARY KEY"},
        {"SERIAL_PK", "INTEGER PRIMARY KEY AUTOINCREMENT", "BIGSERIAL PRIMARY KEY"},
    };
    std::string out;
    out.reserve(sql.size() + sql.size() / 4);
    for (size_t at = 0;;) {
        size_t open = sql.find('{', at);
        out.append(sql.substr(at, open - at));
        if (open == std::string_view::npos) return out;
        size_t close = sql.find('}', open);
        std::string_view name =
            sql.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
        const Type* type = nullptr;
        for (const Type& t : kTypes) {
            if (t.name == name) type = &t;
        }
        if (!type)
            throw std::logic_error("unknown placeholder in the schema: " + std::string(sql.substr(open, 40)));
        out.append(dialect == SqlDialect::Sqlite ? type->sqlite : type->postgresql);
        at = close + 1;
    }
}

const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> kMigrations = {
        {1, "identities, credentials, players, ledger, payouts, referrals, jackpots, messages, events",
         R"sql(
CREATE TABLE IF NOT EXISTS identities(
  identity_id TEXT PRIMARY KEY, pool_id TEXT NOT NULL, created_ms {BIGINT} NOT NULL);
CREATE TABLE IF NOT EXISTS credentials(
  access_key_id TEXT PRIMARY KEY, secret_key TEXT NOT NULL, session_token TEXT NOT NULL,
  identity_id TEXT NOT NULL, expiration_ms {BIGINT} NOT NULL);
CREATE TABLE IF NOT EXISTS players(
  uid TEXT PRIMARY KEY, identity_id TEXT NOT NULL, db_id TEXT NOT NULL UNIQUE,
  referral_code TEXT NOT NULL UNIQUE, level_reached {BIGINT} NOT NULL DEFAULT 1,
  next_win_ms {BIGINT} NOT NULL DEFAULT 0, next_jackpot_ms {BIGINT} NOT NULL DEFAULT 0,
  balance {BIGINT} NOT NULL DEFAULT 0, win_day {BIGINT} NOT NULL DEFAULT -1,
  won_today {BIGINT} NOT NULL DEFAULT 0, created_ms {BIGINT} NOT NULL);
CREATE TABLE IF NOT EXISTS ledger(
  id {ROWID_PK}, uid TEXT NOT NULL, amount {BIGINT} NOT NULL,
  kind TEXT NOT NULL, day {BIGINT} NOT NULL, ref TEXT, created_ms {BIGINT} NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_uid ON ledger(uid);
CREATE TABLE IF NOT EXISTS ad_revenue(
  uid TEXT NOT NULL, day {BIGINT} NOT NULL, revenue {DOUBLE} NOT NULL, PRIMARY KEY(uid, day));
CREATE TABLE IF NOT EXISTS payouts(
  id {SERIAL_PK}, uid TEXT NOT NULL, account TEXT NOT NULL,
  zebedee {BIGINT} NOT NULL, amount {BIGINT} NOT NULL, provider TEXT NOT NULL,
  provider_ref TEXT, created_ms {BIGINT} NOT NULL);
CREATE TABLE IF NOT EXISTS referral_uses(
  user_uid TEXT PRIMARY KEY, owner_uid TEXT NOT NULL, code TEXT NOT NULL,
  owner_reward {BIGINT} NOT NULL, owner_paid {BIGINT} NOT NULL DEFAULT 0, created_ms {BIGINT} NOT NULL);
CREATE INDEX IF NOT EXISTS referral_owner ON referral_uses(owner_uid, owner_paid);
CREATE TABLE IF NOT EXISTS jackpot_wins(
  id {SERIAL_PK}, uid TEXT NOT NULL, jackpot_name TEXT NOT NULL,
  amount {BIGINT} NOT NULL, created_ms {BIGINT} NOT NULL);
CREATE TABLE IF NOT EXISTS message_state(
  uid TEXT NOT NULL, guid TEXT NOT NULL, seen {BIGINT} NOT NULL DEFAULT 0,
  clicked {BIGINT} NOT NULL DEFAULT 0, reward_claimed {BIGINT} NOT NULL DEFAULT 0,
  PRIMARY KEY(uid, guid));
CREATE TABLE IF NOT EXISTS events(
  id {SERIAL_PK}, uid TEXT, dbid TEXT, game_name TEXT, session_id TEXT,
  version TEXT, location TEXT, description TEXT, description2 TEXT, description3 TEXT,
  number1 {DOUBLE}, number2 {DOUBLE}, country TEXT, data TEXT NOT NULL, received_ms {BIGINT} NOT NULL)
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
  key TEXT NOT NULL, window_start {BIGINT} NOT NULL, count {BIGINT} NOT NULL, PRIMARY KEY(key, window_start));
CREATE TABLE IF NOT EXISTS win_proofs(
  digest TEXT PRIMARY KEY, uid TEXT NOT NULL, level {BIGINT} NOT NULL, created_ms {BIGINT} NOT NULL)
)sql"},
        {3, "players' feedback messages with the device they came from",
         R"sql(
CREATE TABLE IF NOT EXISTS feedback(
  id {SERIAL_PK}, uid TEXT NOT NULL, identity_id TEXT NOT NULL, text TEXT NOT NULL,
  app_version TEXT NOT NULL, device_model TEXT NOT NULL, operating_system TEXT NOT NULL,
  received_ms {BIGINT} NOT NULL);
CREATE INDEX IF NOT EXISTS feedback_uid ON feedback(uid)
)sql"},
        {4, "payouts in two phases: a state and an idempotency key per payout",
         // A payout is 'pending' from its debit until the provider's answer is recorded: 'paid',
         // or 'refunded' (the debit given back). Older payouts were settled when they were
         // written; the failed ones carry their reason in provider_ref.
         R"sql(
ALTER TABLE payouts ADD COLUMN status TEXT NOT NULL DEFAULT 'paid';
ALTER TABLE payouts ADD COLUMN idempotency_key TEXT;
ALTER TABLE payouts ADD COLUMN settled_ms {BIGINT};
UPDATE payouts SET status = 'refunded' WHERE provider_ref LIKE 'failed:%';
UPDATE payouts SET idempotency_key = 'payout-' || CAST(id AS TEXT), settled_ms = created_ms;
CREATE UNIQUE INDEX IF NOT EXISTS payouts_idempotency_key ON payouts(idempotency_key);
CREATE INDEX IF NOT EXISTS payouts_status ON payouts(status, created_ms);
CREATE INDEX IF NOT EXISTS payouts_uid ON payouts(uid, created_ms)
)sql"},
        {5, "operator messages beside the messages file, for one player (uid) or for all (uid null)",
         // A removed message keeps its row (removed_ms set), so its id is never given to another.
         R"sql(
CREATE TABLE IF NOT EXISTS operator_messages(
  id {SERIAL_PK}, guid TEXT NOT NULL UNIQUE, uid TEXT, message TEXT NOT NULL,
  created_ms {BIGINT} NOT NULL, removed_ms {BIGINT});
CREATE INDEX IF NOT EXISTS operator_messages_uid ON operator_messages(uid)
)sql"},
        {6, "NFT bonus: wallet address proofs, what each token earned, partner accounts and their ledger, "
         "the shares each withdrawal took",
         // An address counts for the identity that last signed a challenge with its key; a pot is
         // what a token earned for a player and was not withdrawn yet.
         R"sql(
CREATE TABLE IF NOT EXISTS nft_challenges(
  identity_id TEXT PRIMARY KEY, uid TEXT NOT NULL, text TEXT NOT NULL, expires_ms {BIGINT} NOT NULL);
CREATE TABLE IF NOT EXISTS nft_addresses(
  address TEXT PRIMARY KEY, identity_id TEXT NOT NULL, uid TEXT NOT NULL, proven_ms {BIGINT} NOT NULL);
CREATE INDEX IF NOT EXISTS nft_addresses_identity ON nft_addresses(identity_id);
CREATE TABLE IF NOT EXISTS nft_pots(
  uid TEXT NOT NULL, token_id TEXT NOT NULL, base {BIGINT} NOT NULL, bonus {BIGINT} NOT NULL,
  PRIMARY KEY(uid, token_id));
CREATE TABLE IF NOT EXISTS partner_accounts(
  partner_id TEXT PRIMARY KEY, balance {BIGINT} NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS partner_ledger(
  id {ROWID_PK}, partner_id TEXT NOT NULL, amount {BIGINT} NOT NULL, kind TEXT NOT NULL, uid TEXT NOT NULL,
  token_id TEXT NOT NULL, ref TEXT, created_ms {BIGINT} NOT NULL);
CREATE INDEX IF NOT EXISTS partner_ledger_partner ON partner_ledger(partner_id);
CREATE TABLE IF NOT EXISTS nft_withdrawals(
  ref TEXT NOT NULL, uid TEXT NOT NULL, token_id TEXT NOT NULL, base {BIGINT} NOT NULL, bonus {BIGINT} NOT NULL,
  partner_id TEXT NOT NULL, partner {BIGINT} NOT NULL, PRIMARY KEY(ref, token_id))
)sql"},
        {7, "money for play: proofs kept until credited, levels won per player, referral rewards held until "
            "the referred player has won levels, a payout's whole debit",
         // A proof refused for the cooldown or the day's cap is kept uncredited, so that it can
         // be credited later; rows from before were all used up. Referral rewards wait for the
         // referred player's wins (qualified); the redeeming player's reward was paid at once
         // before. A payout's debit is its amount and the NFT partners' shares it took.
         R"sql(
ALTER TABLE win_proofs ADD COLUMN credited {BIGINT} NOT NULL DEFAULT 1;
UPDATE win_proofs SET credited = CASE WHEN EXISTS(SELECT 1 FROM ledger l WHERE l.uid = win_proofs.uid
  AND l.kind = 'win' AND l.ref = win_proofs.digest) THEN 1 ELSE 0 END;
CREATE INDEX IF NOT EXISTS win_proofs_uid ON win_proofs(uid, credited, level);
ALTER TABLE referral_uses ADD COLUMN user_reward {BIGINT} NOT NULL DEFAULT 0;
ALTER TABLE referral_uses ADD COLUMN user_paid {BIGINT} NOT NULL DEFAULT 1;
ALTER TABLE referral_uses ADD COLUMN qualified {BIGINT} NOT NULL DEFAULT 0;
UPDATE referral_uses SET qualified = 1 WHERE owner_paid = 1;
ALTER TABLE payouts ADD COLUMN debit {BIGINT};
UPDATE payouts SET debit = amount + COALESCE((SELECT SUM(w.partner) FROM nft_withdrawals w
  WHERE w.ref = CAST(payouts.id AS TEXT)), 0)
)sql"},
        {8, "payouts held for review, identities counted per network, signed requests seen once",
         // A payout is 'held' (debited, not sent) until an operator releases it ('released': the
         // next payout pass sends it) or refuses it ('refunded'); sent_ms is when it was last sent
         // to the provider, so the recovery pass waits from then. account_key is the account as
         // compared across identities.
         R"sql(
ALTER TABLE identities ADD COLUMN created_net TEXT;
CREATE INDEX IF NOT EXISTS identities_net ON identities(created_net, created_ms);
ALTER TABLE payouts ADD COLUMN account_key TEXT;
ALTER TABLE payouts ADD COLUMN hold_reason TEXT;
ALTER TABLE payouts ADD COLUMN sent_ms {BIGINT};
UPDATE payouts SET account_key = LOWER(account), sent_ms = created_ms;
CREATE INDEX IF NOT EXISTS payouts_account ON payouts(account_key, created_ms);
CREATE TABLE IF NOT EXISTS seen_signatures(signature TEXT PRIMARY KEY, expires_ms {BIGINT} NOT NULL);
CREATE INDEX IF NOT EXISTS seen_signatures_expires ON seen_signatures(expires_ms);
CREATE INDEX IF NOT EXISTS rate_counts_window ON rate_counts(window_start)
)sql"},
    };
    return kMigrations;
}

}  // namespace Torvan::Server
