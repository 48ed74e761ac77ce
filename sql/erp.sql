/*
  ERP database ("dalmero"): the articles and the procedure that the upload reads.

  Run it on a database that already exists and is connected, for example
    isql-fb -q -b -user sysdba /path/dalmero.fdb -i sql/erp.sql
  or prepend a CREATE DATABASE line (scripts/demo.sh does that).
  No connection character set: text columns keep whatever bytes were stored.

  ARTICULOS_OSTRAVELA(FECHA, HORA) returns every article changed at or after
  that date and time. The date comes as text in the short date format of the
  operator's locale, so the procedure parses it itself (LEER_FECHA):
    - three numbers split by any non-digits ("5/4/2020", "05.04.2020",
      "2020-04-05", "2020. 4. 5."); their order is the one row of
      FORMATO_FECHA: 'DMY' (also when the table is empty), 'MDY' or 'YMD'.
      A first number of three or more digits is always a year (Y M D).
    - or a day, an English (or Spanish) month abbreviation and a year in any
      order ("5 Apr 2020", "Apr 5, 2020").
    - the year has four digits ("0050" is the year 50); a year of two digits
      is refused, as it could be either of two centuries.
  HORA is "HH:NN:SS"; an empty text (or one without digits) is midnight.
*/

SET SQL DIALECT 3;

CREATE TABLE FORMATO_FECHA (
  ORDEN CHAR(3) NOT NULL CHECK (ORDEN IN ('DMY', 'MDY', 'YMD'))
);

CREATE TABLE ARTICULO (
  CODIGO       VARCHAR(20) NOT NULL PRIMARY KEY,
  DESCRIPCION  VARCHAR(60),
  UNIDAD       VARCHAR(8),
  CATEG        INTEGER,
  SUBCATEG     INTEGER,
  PRECIO       DECIMAL(15,2),
  FOTO         BLOB SUB_TYPE 0,
  ACTIVO       CHAR(1) DEFAULT 'S',
  FECHA_CAMBIO TIMESTAMP
);

CREATE INDEX ARTICULO_FECHA_CAMBIO ON ARTICULO (FECHA_CAMBIO);

CREATE EXCEPTION FECHA_INVALIDA 'Fecha no reconocida';

SET TERM ^ ;

/* A row written without a change time, or updated without touching it,
   counts as changed now. */
CREATE TRIGGER ARTICULO_CAMBIO FOR ARTICULO
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  IF (INSERTING AND NEW.FECHA_CAMBIO IS NULL) THEN
    NEW.FECHA_CAMBIO = CURRENT_TIMESTAMP;
  IF (UPDATING AND NEW.FECHA_CAMBIO IS NOT DISTINCT FROM OLD.FECHA_CAMBIO) THEN
    NEW.FECHA_CAMBIO = CURRENT_TIMESTAMP;
END^

CREATE PROCEDURE LEER_FECHA (TEXTO VARCHAR(30))
RETURNS (FECHA DATE)
AS
  DECLARE I INTEGER;
  DECLARE C CHAR(1);
  DECLARE K CHAR(1);
  DECLARE KIND CHAR(1) = '';
  DECLARE TOKEN VARCHAR(30) = '';
  DECLARE N INTEGER = 0;
  DECLARE N1 VARCHAR(30);
  DECLARE N2 VARCHAR(30);
  DECLARE N3 VARCHAR(30);
  DECLARE MES_TEXTO VARCHAR(30);
  DECLARE ORDEN CHAR(3);
  DECLARE ANIO VARCHAR(30);
  DECLARE D INTEGER;
  DECLARE M INTEGER;
  DECLARE Y INTEGER;
BEGIN
  /* Split into runs of digits (N1..N3) and one run of letters (MES_TEXTO);
     everything else separates. The extra space flushes the last run. */
  TEXTO = COALESCE(TEXTO, '') || ' ';
  I = 1;
  WHILE (I <= CHAR_LENGTH(TEXTO)) DO
  BEGIN
    C = SUBSTRING(TEXTO FROM I FOR 1);
    IF (C BETWEEN '0' AND '9') THEN
      K = 'D';
    ELSE IF (UPPER(C) BETWEEN 'A' AND 'Z') THEN
      K = 'L';
    ELSE
      K = ' ';
    IF (K <> KIND AND TOKEN <> '') THEN
    BEGIN
      IF (KIND = 'L') THEN
      BEGIN
        IF (MES_TEXTO IS NULL) THEN
          MES_TEXTO = UPPER(TOKEN);
      END
      ELSE
      BEGIN
        N = N + 1;
        IF (N = 1) THEN N1 = TOKEN;
        ELSE IF (N = 2) THEN N2 = TOKEN;
        ELSE IF (N = 3) THEN N3 = TOKEN;
      END
      TOKEN = '';
    END
    IF (K <> ' ') THEN
      TOKEN = TOKEN || C;
    KIND = K;
    I = I + 1;
  END

  IF (MES_TEXTO IS NOT NULL) THEN
  BEGIN
    M = POSITION(SUBSTRING(MES_TEXTO FROM 1 FOR 3) IN 'JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC');
    IF (M = 0) THEN
      M = POSITION(SUBSTRING(MES_TEXTO FROM 1 FOR 3) IN 'ENE---------ABR---------------AGO---------------DIC');
    IF (M = 0 OR MOD(M - 1, 3) <> 0 OR N <> 2) THEN
      EXCEPTION FECHA_INVALIDA 'Fecha no reconocida: ' || TRIM(TEXTO);
    M = (M - 1) / 3 + 1;
    IF (CHAR_LENGTH(N1) >= 3) THEN
    BEGIN
      ANIO = N1; D = CAST(N2 AS INTEGER);
    END
    ELSE
    BEGIN
      D = CAST(N1 AS INTEGER); ANIO = N2;
    END
  END
  ELSE
  BEGIN
    IF (N <> 3) THEN
      EXCEPTION FECHA_INVALIDA 'Fecha no reconocida: ' || TRIM(TEXTO);
    ORDEN = COALESCE((SELECT FIRST 1 ORDEN FROM FORMATO_FECHA), 'DMY');
    IF (CHAR_LENGTH(N1) >= 3 OR ORDEN = 'YMD') THEN
    BEGIN
      ANIO = N1; M = CAST(N2 AS INTEGER); D = CAST(N3 AS INTEGER);
    END
    ELSE IF (ORDEN = 'MDY') THEN
    BEGIN
      M = CAST(N1 AS INTEGER); D = CAST(N2 AS INTEGER); ANIO = N3;
    END
    ELSE
    BEGIN
      D = CAST(N1 AS INTEGER); M = CAST(N2 AS INTEGER); ANIO = N3;
    END
  END

  IF (CHAR_LENGTH(ANIO) <> 4) THEN
    EXCEPTION FECHA_INVALIDA 'Fecha no reconocida: ' || TRIM(TEXTO);
  Y = CAST(ANIO AS INTEGER);
  /* An impossible date (31/2/2020) fails here with the server's own message.
     The year keeps its four digits: the server reads two as a year near now. */
  FECHA = CAST(LPAD(Y, 4, '0') || '-' || M || '-' || D AS DATE);
END^

CREATE PROCEDURE ARTICULOS_OSTRAVELA (FECHA VARCHAR(30), HORA VARCHAR(20))
RETURNS (
  CODIGO      VARCHAR(20),
  DESCRIPCION VARCHAR(60),
  UNIDAD      VARCHAR(8),
  CATEG       INTEGER,
  SUBCATEG    INTEGER,
  PRECIO      DECIMAL(15,2),
  FOTO        BLOB SUB_TYPE 0,
  ACTIVO      CHAR(1))
AS
  DECLARE DIA DATE;
  DECLARE DESDE TIMESTAMP;
BEGIN
  EXECUTE PROCEDURE LEER_FECHA (:FECHA) RETURNING_VALUES :DIA;
  HORA = TRIM(COALESCE(HORA, ''));
  IF (HORA NOT SIMILAR TO '%[0-9]%') THEN
    HORA = '00:00:00';
  DESDE = DIA + CAST(HORA AS TIME);
  FOR SELECT CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, PRECIO, FOTO, ACTIVO
      FROM ARTICULO
      WHERE FECHA_CAMBIO >= :DESDE
      ORDER BY CODIGO
      INTO :CODIGO, :DESCRIPCION, :UNIDAD, :CATEG, :SUBCATEG, :PRECIO, :FOTO, :ACTIVO
  DO
    SUSPEND;
END^

SET TERM ; ^

COMMIT;
