-- A database whose name is a URI with a password in it.
SELECT 'CREATE DATABASE "postgresql://u:Hunter2Secret@h/d"'
WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = 'postgresql://u:Hunter2Secret@h/d')
\gexec
