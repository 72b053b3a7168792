-- code.db: created when missing (mirvek-cli init or the first start).
-- Dates are ISO text yyyy-MM-dd; an unreadable delivered date is NULL.

-- Codes that race columns hold as numbers are numbers here too, so lookups join
-- without conversion. Seeded from data/codes/.

CREATE TABLE IF NOT EXISTS "競馬場コード" (
  "競馬場コード" TEXT NOT NULL,
  "場略名(3文字)" TEXT,
  "場名" TEXT,
  PRIMARY KEY ("競馬場コード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "競走種別コード" (
  "競走種別コード" INTEGER NOT NULL,
  "略名(6文字)" TEXT,
  "略名(8文字)" TEXT,
  "名称" TEXT,
  PRIMARY KEY ("競走種別コード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "競走条件コード" (
  "競走条件コード" INTEGER NOT NULL,
  "名称" TEXT,
  PRIMARY KEY ("競走条件コード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "重量種別コード" (
  "重量種別コード" INTEGER NOT NULL,
  "名称" TEXT,
  PRIMARY KEY ("重量種別コード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "競走記号コード" (
  "競走記号コード" TEXT NOT NULL,
  "名称" TEXT,
  PRIMARY KEY ("競走記号コード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "グレードコード" (
  "グレードコード" TEXT NOT NULL,
  "名称" TEXT,
  PRIMARY KEY ("グレードコード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "馬場状態コード" (
  "馬場状態コード" TEXT NOT NULL,
  "名称" TEXT,
  PRIMARY KEY ("馬場状態コード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "天候コード" (
  "天候コード" INTEGER NOT NULL,
  "名称" TEXT,
  PRIMARY KEY ("天候コード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "トラックコード" (
  "トラックコード" INTEGER NOT NULL,
  "名称" TEXT,
  PRIMARY KEY ("トラックコード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "毛色コード" (
  "毛色コード" TEXT NOT NULL,
  "名称" TEXT,
  PRIMARY KEY ("毛色コード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "馬記号コード" (
  "馬記号コード" TEXT NOT NULL,
  "名称" TEXT,
  PRIMARY KEY ("馬記号コード")
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS "コンボ用競馬場コード" (
  "コンボ用競馬場コード" INTEGER NOT NULL,
  "競馬場コード" TEXT,
  "場略名(3文字)" TEXT,
  "場名" TEXT,
  PRIMARY KEY ("コンボ用競馬場コード")
) WITHOUT ROWID;

PRAGMA user_version = 1;
