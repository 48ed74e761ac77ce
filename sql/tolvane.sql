/*
  Catalogue database ("tolvane") of the ordering service: the articles it
  shows and the companies whose catalogues it holds.

  Run it on a database that already exists and is connected, for example
    isql-fb -q -b -user sysdba /path/tolvane.fdb -i sql/tolvane.sql
  or prepend a CREATE DATABASE line (scripts/demo.sh does that).
  No connection character set: text columns keep whatever bytes were stored.

  ARTI_FOTO holds the picture's URL as text, not the picture itself.
  COMP_FECACT and COMP_HORACT ("HH:NN:SS") are where the company's next
  upload starts; each upload writes them back.
*/

SET SQL DIALECT 3;

CREATE TABLE ARTICULOS (
  ARTI_COD    VARCHAR(20) NOT NULL PRIMARY KEY,
  ARTI_DES    VARCHAR(100) NOT NULL,
  ARTI_UNIDAD VARCHAR(10),
  CATE_ID     SMALLINT,
  SUCA_ID     SMALLINT,
  ARTI_FOTO   BLOB SUB_TYPE 0,
  ARTI_ACTIVO CHAR(1)
);

CREATE TABLE COMPANIA (
  COMP_ID     INTEGER NOT NULL PRIMARY KEY,
  COMP_NOMBRE VARCHAR(60),
  COMP_FECACT DATE,
  COMP_HORACT VARCHAR(8)
);

COMMIT;
