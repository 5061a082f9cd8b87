import { AuthCard } from './AuthCard';

export interface StatusScreenProps {
  message: string;
  tone?: 'neutral' | 'error';
}

export function StatusScreen({ message, tone = 'neutral' }: StatusScreenProps) {
  return (
    <AuthCard>
      <div className="text-center">
        <h1 className="text-3xl font-bold text-white">Lumaro</h1>
        <div className="mt-4">
          {tone === 'error' ? (
            <p className={errorBoxClass}>{message}</p>
          ) : (
            <p className="text-sm text-gray-400">{message}</p>
          )}
        </div>
      </div>
    </AuthCard>
  );
}

export const errorBoxClass =
  'rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-center text-sm text-red-300';
