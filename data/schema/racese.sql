-- racese.db: created when missing (mirvek-cli init or the first start).
-- Dates are ISO text yyyy-MM-dd; an unreadable delivered date is NULL.

CREATE TABLE IF NOT EXISTS "馬毎レース情報" (
  "データ区分" TEXT,
  "データ作成年月日" TEXT,
  "開催年月日" TEXT NOT NULL,
  "競馬場コード" TEXT NOT NULL,
  "レース番号" INTEGER NOT NULL,
  "枠番" INTEGER,
  "馬番" INTEGER NOT NULL,
  "血統登録番号" INTEGER,
  "馬名" TEXT,
  "騎手コード" INTEGER,
  "異常区分コード" INTEGER,
  "確定着順" INTEGER,
  PRIMARY KEY ("開催年月日", "競馬場コード", "レース番号", "馬番")
) WITHOUT ROWID;

PRAGMA user_version = 1;
